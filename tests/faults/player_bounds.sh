#!/usr/bin/env bash
# The player's bounds on its inputs and its memory:
#   a compiled file far larger than any song is refused before it is read;
#   a VGM export streams its writes, so a long one fits in a small address space;
#   a roll holds a bounded number of notes and is drawn as it is written;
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

# A day's roll of a dense song: the roll holds at most a million notes, so it stops where
# they were reached, says so once, and is drawn as it is written, all within 200 MB.
dense='.TRACK 0 t
.CHANNEL 1 a
T255 V31
l:
[255 [255 [255 c192 d192 e192 ] ] ]
/l/'
mkdir "$work/roll" && printf '%s\n' "$dense" >"$work/roll/dense.mml"
(cd "$work/roll" && ulimit -v 200000 &&
    "$play" --seconds 86400 --roll - dense.mml 2>err | tail -c 7 >end)
check "a day's dense roll in 200 MB" 0 $?
grep -qx "plinkfold-play: dense.mml: warning: track 0: the roll shows the song up to tick 1000000 (2574.63 s): it holds at most 1000000 notes" "$work/roll/err" &&
    [ "$(grep -c "warning" "$work/roll/err")" = 1 ] || {
    echo "FAIL: not one roll-cut warning:"; cat "$work/roll/err"; fail=1; }
[ "$(cat "$work/roll/end")" = "</svg>" ] || { echo "FAIL: the cut roll is not a whole picture"; fail=1; }
only roll "dense.mml end err "
(cd "$work/roll" && ulimit -v 200000 && "$play" -Werror=roll-cut --seconds 86400 --roll r.svg dense.mml >out 2>&1)
check "a cut roll under -Werror=roll-cut" 1 $?
grep -q "warnings are errors (-Werror=roll-cut)" "$work/roll/out" || {
    echo "FAIL: -Werror=roll-cut:"; cat "$work/roll/out"; fail=1; }
only roll "dense.mml end err out "

# The same roll in 60 MB: memory runs out, told as an error, nothing left behind.
mkdir "$work/oom" && printf '%s\n' "$dense" >"$work/oom/dense.mml"
(cd "$work/oom" && ulimit -v 60000 && "$play" --seconds 86400 --roll r.svg dense.mml >out 2>&1)
check "a roll in 60 MB" 1 $?
grep -q "plinkfold-play: dense.mml: out of memory" "$work/oom/out" || {
    echo "FAIL: no out-of-memory message:"; cat "$work/oom/out"; fail=1; }
only oom "dense.mml out "
exit $fail
