#!/usr/bin/env bash
# SIGTERM in the middle of a compile: the outputs of the earlier run stay exactly as they
# were, and no temporary file is left.
#
# usage: signal_keeps_outputs.sh PLINKFOLD
set -u
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

head='.TRACK\n.CHANNEL 1\nc d e\n'
printf "$head" >song.mml
"$bin" -s song.mml || { echo "the first compile failed"; exit 1; }
before=$(sha256sum song.asm sngInit.c)

# The same song with a tail of comment lines that takes a while to read.
{ printf "$head"; yes '; a comment line, read and skipped' | head -c 400M; } >song.mml
"$bin" -s song.mml &
pid=$!
# The temporary output exists once the run is under way.
for _ in $(seq 1 10000); do
    compgen -G 'song.asm.part*' >/dev/null && break
    sleep 0.001
done
kill -TERM "$pid"
wait "$pid"
status=$?

fail=0
if [ "$status" != 143 ]; then
    echo "exit status $status, expected 143 (ended by SIGTERM; 0 means it finished first)"
    fail=1
fi
if [ "$(sha256sum song.asm sngInit.c)" != "$before" ]; then
    echo "the earlier outputs changed"
    fail=1
fi
left=$(ls -A | grep -v -x -e song.mml -e song.asm -e sngInit.c)
if [ -n "$left" ]; then
    echo "files left behind: $left"
    fail=1
fi
exit $fail
