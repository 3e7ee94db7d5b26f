#!/usr/bin/env bash
# Plays one example song with the preview player the way a user would and checks that it
# renders: status 0, no warning in its summary, and a WAV file of the expected length that
# is not silent.
#
# usage: check_play.sh PLINKFOLD_PLAY EXAMPLES_DIR RELATIVE_PATH_OF_THE_SONG
set -u
bin=$(realpath "$1")
examples=$(realpath "$2")
song=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$examples" && find . -name '*.mml' -exec cp --parents {} "$work/" \;)
cd "$work" || exit 1
fail=0
problem() { echo "$song: $*"; fail=1; }

"$bin" --info "$song" >.info 2>&1 </dev/null || problem "--info exited with $?: $(cat .info)"
grep -q 'warning:' .info && problem "the summary has warnings: $(grep 'warning:' .info)"
"$bin" --seconds 3 -o out.wav "$song" >.play 2>&1 </dev/null || problem "render exited with $?: $(cat .play)"
[ -f out.wav ] || { problem "no out.wav"; exit 1; }
# 44-byte header, then 16-bit stereo frames: at most 3 s worth, and some of them loud.
size=$(stat -c %s out.wav)
frames=$(( (size - 44) / 4 ))
[ "$frames" -gt 0 ] && [ "$frames" -le $((3 * 44100)) ] || problem "out.wav holds $frames frames"
loud=$(od -An -v -t d2 -w2 -j 44 out.wav | awk '{ if ($1 > 1000 || $1 < -1000) n++ } END { print n + 0 }')
[ "$loud" -gt 1000 ] || problem "out.wav is (nearly) silent: $loud loud samples"
[ -z "$(find . -name '*.asm' -o -name sngInit.c)" ] ||
    problem "the player wrote compiler output beside the source"
[ "$fail" = 0 ] && echo "$song: plays"
exit $fail
