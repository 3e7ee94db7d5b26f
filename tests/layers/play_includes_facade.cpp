// The compiler's facade in the player: what the player is given.
#include "compile/compile.h"
#include "play/song_source.h"
