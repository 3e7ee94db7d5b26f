#!/usr/bin/env bash
# Faults around the outputs, one case each: the folder as the user leaves it, the command,
# its exit status, and the folder afterwards byte for byte (names, kinds, modes, contents),
# with no temporary file left.
#
# usage: outputs_faults.sh PLINKFOLD PLINKFOLD_PLAY
set -u
bin=$(realpath "$1")
play=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

{ printf '.TRACK 0 long\n.CHANNEL 1\nt200\n'; for _ in $(seq 120); do printf '%040d\n' 0 | tr 0 c; done; } >long.mml
printf '.TRACK 0 short\n.CHANNEL 1\nc d e\n' >short.mml
# A valid song whose -v trace passes a pipe's buffer many times over.
{ printf '.TRACK 0 traced\n.CHANNEL 1\n'; for _ in $(seq 600); do echo "c d e f"; done; } >traced.mml
# Reference outputs, each from a clean folder.
mkdir ref-long ref-short
cp long.mml ref-long/song.mml && (cd ref-long && "$bin" -s song.mml >/dev/null)
cp short.mml ref-short/song.mml && (cd ref-short && "$bin" -s song.mml >/dev/null)
[ -f ref-long/song2.asm ] || { echo "the long song does not split"; exit 1; }

state() { (cd "$1" && find . -mindepth 1 -printf '%p %y %m %n\n' -type f -exec sha256sum {} + | LC_ALL=C sort); }

fail=0
# check NAME STATUS: the last command's status and the folder `case` against `want`.
check() {
    if [ "$status" != "$2" ]; then
        echo "$1: exit status $status, expected $2"
        fail=1
    fi
    if [ "$(state case)" != "$(state want)" ]; then
        echo "$1: the folder afterwards differs (expected, actual):"
        diff <(state want) <(state case)
        fail=1
    fi
    rm -rf case want
    mkdir case want
}
mkdir case want

# A split song, then a short one of the same name: the old second file goes with the commit,
# and the player reads the short song alone.
cp ref-long/song.mml ref-long/song.asm ref-long/song2.asm ref-long/sngInit.c case/
cp short.mml case/song.mml
(cd case && "$bin" -s song.mml >/dev/null)
status=$?
cp ref-short/* want/
check "stale second file" 0

# song2.asm beside its own source song2.mml is that song's output, not a second file: it stays.
cp ref-short/song.mml case/ && cp ref-short/song.mml case/song2.mml && cp ref-long/song2.asm case/
(cd case && "$bin" -s song.mml >/dev/null)
status=$?
cp ref-short/* want/ && cp ref-short/song.mml want/song2.mml && cp ref-long/song2.asm want/
check "a song2.asm of its own song2.mml" 0

# The player, given a first file that holds the whole song beside a second of an earlier
# compile, warns and plays the first alone.
cp ref-short/* case/ && cp ref-long/song2.asm case/
out=$(cd case && "$play" --info song.asm 2>&1)
status=$?
cp ref-short/* want/ && cp ref-long/song2.asm want/
check "player beside a stale second file" 0
if ! grep -qx 'plinkfold-play: song.asm: warning: song2.asm ignored: song.asm holds the whole song (a file of an earlier compile?)' <<<"$out" ||
    ! grep -q 'track 0 "short"' <<<"$out"; then
    echo "player beside a stale second file: unexpected text:"
    echo "$out"
    fail=1
fi

# A second file that is not a regular file of an earlier run stays: a link, and the output
# of an earlier file of the same command line.
cp ref-short/song.mml case/ && cp ref-long/song2.asm case/keep.asm && ln -s keep.asm case/song2.asm
(cd case && "$bin" -s song.mml >/dev/null)
status=$?
cp ref-short/* want/ && cp ref-long/song2.asm want/keep.asm && ln -s keep.asm want/song2.asm
check "second file that is a link" 0

cp short.mml case/song.mml && cp short.mml case/song2.mml
(cd case && "$bin" -s song2.mml song.mml >/dev/null)
status=$?
# song2.asm is the one song2.mml gives first on a command line; the run's own song.asm and
# sngInit.c (its labels count on from the first file) are taken as they are.
cp short.mml want/song.mml && cp short.mml want/song2.mml
mkdir alone && cp short.mml alone/song2.mml && (cd alone && "$bin" -s song2.mml >/dev/null)
cp alone/song2.asm want/ && cp case/song.asm case/sngInit.c want/ && rm -rf alone
check "second file written by the same command line" 0

# A replaced output keeps its mode; a hard link to it keeps the old content (the name gets a
# new file).
cp ref-long/* case/ && chmod 600 case/sngInit.c && chmod 640 case/song.asm
ln case/song.asm case/linked.asm
cp short.mml case/song.mml
(cd case && "$bin" -s song.mml >/dev/null)
status=$?
cp ref-short/* want/ && chmod 600 want/sngInit.c && chmod 640 want/song.asm
cp ref-long/song.asm want/linked.asm && chmod 640 want/linked.asm
check "modes kept" 0

# The messages into a pipe closed early (SIGPIPE is ignored): the compile ends, says on
# standard error that its messages were lost, and fails; its outputs are whole.
cp traced.mml case/song.mml
(cd case && { "$bin" -v song.mml 2>../stderr; echo $? >../status; } | head -c 10 >/dev/null)
status=$(cat status) err=$(cat stderr) && rm -f status stderr
cp traced.mml want/song.mml && (cd want && "$bin" -s song.mml >/dev/null)
check "compiler messages into a closed pipe" 1
if [ "$err" != "plinkfold: cannot write standard output: Broken pipe" ]; then
    echo "compiler messages into a closed pipe: standard error is: $err"
    fail=1
fi

# The player's audio into a closed pipe: a write error, not the end by SIGPIPE.
cp ref-short/* case/
(cd case && { "$play" -o - --seconds 30 song.asm 2>../stderr; echo $? >../status; } | head -c 10 >/dev/null)
status=$(cat status) err=$(cat stderr) && rm -f status stderr
cp ref-short/* want/
check "player audio into a closed pipe" 1
if [ "$err" != "plinkfold-play: song.asm: cannot write standard output: Broken pipe" ]; then
    echo "player audio into a closed pipe: standard error is: $err"
    fail=1
fi
exit $fail
