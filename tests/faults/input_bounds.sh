#!/usr/bin/env bash
# Bounds on the work of one compile, one case each: the command, its exit status, the message
# that names the bound, and the folder afterwards exactly as before (no output, no temporary
# file).
#   an include tree: each of 11 levels includes the next one four times (4^10 opens)
#   the bytes read: a 700 MB file (sparse, no line end) included three times
#   the -v trace of one 40 KB line prints a bounded head of the line's rest at each command
#
# usage: input_bounds.sh PLINKFOLD
set -u
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
state() { find . -mindepth 1 -printf '%p %y %s\n' | LC_ALL=C sort; }

# check NAME STATUS MESSAGE: the run in folder NAME ended with STATUS, printed MESSAGE, and
# left the folder as it was.
check() {
    if [ "$status" != "$2" ]; then
        echo "$1: exit status $status, expected $2"
        fail=1
    fi
    if ! grep -qxF -- "$3" out.txt; then
        echo "$1: no line: $3"
        head -5 out.txt
        fail=1
    fi
    if [ "$(cd "$1" && state)" != "$before" ]; then
        echo "$1: the folder changed:"
        (cd "$1" && state)
        fail=1
    fi
}

mkdir tree
(cd tree && printf '; leaf\n' >L11.mml &&
    for ((i = 10; i >= 1; i--)); do for _ in 1 2 3 4; do printf '.INCLUDE "L%d.mml"\n' $((i + 1)); done >L$i.mml; done &&
    printf '.TRACK 0 t\n.CHANNEL 1\nc\n.INCLUDE "L1.mml"\n' >song.mml)
before=$(cd tree && state)
(cd tree && "$bin" -s song.mml) >out.txt
status=$?
check tree 1 "Error: [song.mml] opens more than 10000 include files in all: reading stops"

mkdir bytes
(cd bytes && truncate -s 700M big.txt &&
    printf '.TRACK 0 t\n.CHANNEL 1\nc\n.INCLUDE "big.txt"\n.INCLUDE "big.txt"\n.INCLUDE "big.txt"\n' >song.mml)
before=$(cd bytes && state)
(cd bytes && "$bin" -s song.mml) >out.txt
status=$?
check bytes 1 "Error: [song.mml] and its includes pass 2147483648 bytes read in all: reading stops"

mkdir trace
(cd trace && { printf '.TRACK 0 t\n.CHANNEL 1\n'; head -c 40000 /dev/zero | tr '\0' 'c'; printf '\n'; } >song.mml)
(cd trace && "$bin" -v song.mml) >out.txt
status=$?
size=$(stat -c %s out.txt)
# 40,000 commands, each traced with at most 1 KB of the line: far below the square.
if [ "$size" -gt 60000000 ]; then
    echo "trace: $size bytes of trace for one line of 40,000 bytes"
    fail=1
fi
if ! grep -qE "^At \(c\)\[c{1024}\.\.\.\]$" out.txt; then
    echo "trace: no line shows the head of the rest"
    fail=1
fi
exit $fail
