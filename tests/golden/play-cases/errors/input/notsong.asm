This is a letter, not a song.
