#!/usr/bin/env bash
# Each signal that ends a run, in the middle of a compile: the run ends as the signal ends
# it, the outputs of the earlier run stay exactly as they were, and no temporary file is left.
#
# usage: signal_keeps_outputs.sh PLINKFOLD
set -u
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
ulimit -c 0

head='.TRACK\n.CHANNEL 1\nc d e\n'
printf "$head" >song.mml
"$bin" -s song.mml || { echo "the first compile failed"; exit 1; }
before=$(sha256sum song.asm sngInit.c)

# The same song with a tail of comment lines that takes a while to read.
{ printf "$head"; yes '; a comment line, read and skipped' | head -c 400M; } >slow.mml

fail=0
for sig in INT TERM HUP QUIT XFSZ ALRM USR1 USR2; do
    mv slow.mml song.mml
    "$bin" -s song.mml &
    pid=$!
    # The temporary output exists once the run is under way.
    for _ in $(seq 1 10000); do
        compgen -G 'song.asm.part*' >/dev/null && break
        sleep 0.001
    done
    kill -s "$sig" "$pid"
    wait "$pid"
    status=$?
    mv song.mml slow.mml
    want=$((128 + $(kill -l "$sig")))
    if [ "$status" != "$want" ]; then
        echo "SIG$sig: exit status $status, expected $want (0 means it finished first)"
        fail=1
    fi
    if [ "$(sha256sum song.asm sngInit.c)" != "$before" ]; then
        echo "SIG$sig: the earlier outputs changed"
        fail=1
    fi
    left=$(ls -A | grep -v -x -e slow.mml -e song.asm -e sngInit.c)
    if [ -n "$left" ]; then
        echo "SIG$sig: files left behind: $left"
        fail=1
    fi
done
exit $fail
