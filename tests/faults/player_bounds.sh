#!/usr/bin/env bash
# The player's bounds on its inputs and its memory:
#   a compiled file far larger than any song is refused before it is read;
#   a VGM export streams its writes, so a long one fits in a small address space;
#   memory that runs out is a clear error with status 1, never an abort, and leaves nothing.
# usage: player_bounds.sh PLINKFOLD_PLAY
set -u
play=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { # what, expected status, actual status
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1: status $3, expected $2"
        fail=1
    fi
}
# Only the files named may stand in the folder: nothing left half-written.
only() {
    local have
    have=$(cd "$work/$1" && ls -A | sort | tr '\n' ' ')
    if [ "$have" != "$2" ]; then
        echo "FAIL: $1: the folder holds [$have], expected [$2]"
        fail=1
    fi
}

# A 2 GiB sparse file: refused at once, whatever memory there is.
mkdir "$work/huge" && truncate -s 2G "$work/huge/x.asm"
(cd "$work/huge" && ulimit -v 400000 && "$play" x.asm >out 2>&1)
check "a 2 GiB compiled file" 1 $?
grep -q "more than a compiled song can be" "$work/huge/out" || {
    echo "FAIL: no message for the 2 GiB file:"; cat "$work/huge/out"; fail=1; }
only huge "out x.asm "

# Six hours of a note whose envelope and vibrato write every tick: 25 MB of VGM, written
# within a 120 MB address space.
song='.ENVELOPE
.ADSR 0 e
L 31744 D 0,-8
.MOD 0 v
0 3 6 3 0 -3 -6 -3
.TRACK 0 t
.CHANNEL 1 a
T120 V31 @E0 ^ME0 ^MD1 [255 [255 [255 c1 ] ] ]'
mkdir "$work/vgm" && printf '%s\n' "$song" >"$work/vgm/busy.mml"
(cd "$work/vgm" && ulimit -v 120000 && "$play" --info --seconds 21600 --vgm x.vgm busy.mml >out 2>&1)
check "a six-hour VGM in 120 MB" 0 $?
grep -q "wrote x.vgm: track 0, 21600.00 s" "$work/vgm/out" || {
    echo "FAIL: the six-hour VGM:"; cat "$work/vgm/out"; fail=1; }
only vgm "busy.mml out x.vgm "

# A day's roll of that note in 200 MB: memory runs out, told as an error.
mkdir "$work/roll" && printf '%s\n' "$song" >"$work/roll/busy.mml"
(cd "$work/roll" && ulimit -v 200000 && "$play" --seconds 86400 --roll r.svg busy.mml >out 2>&1)
check "a day's roll in 200 MB" 1 $?
grep -q "plinkfold-play: busy.mml: out of memory" "$work/roll/out" || {
    echo "FAIL: no out-of-memory message:"; cat "$work/roll/out"; fail=1; }
only roll "busy.mml out "
exit $fail
