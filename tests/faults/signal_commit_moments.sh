#!/usr/bin/env bash
# A compile killed at many moments, from its start to past its end: afterwards the folder
# holds exactly the old set of outputs (a song split over song.asm and song2.asm, for bank
# 12) or exactly the new one (a short song: song.asm and sngInit.c for bank 9, song2.asm
# gone), never a mix, and no temporary file.
#
# usage: signal_commit_moments.sh PLINKFOLD [KILLS]
set -u
bin=$(realpath "$1")
kills=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
ulimit -c 0

mkdir old new run
{ printf '.TRACK 0 long\n.CHANNEL 1\nt200\n'; for _ in $(seq 120); do printf '%040d\n' 0 | tr 0 c; done; } >old/song.mml
(cd old && "$bin" -s -b12 song.mml >/dev/null) || { echo "the old compile failed"; exit 1; }
[ -f old/song2.asm ] || { echo "the old song does not split"; exit 1; }
# The new song reads a tail of comments, so that a signal finds it at every stage.
{ printf '.TRACK 0 short\n.CHANNEL 1\nc d e\n'; yes '; a comment line, read and skipped' | head -c 60M; } >new/song.mml
(cd new && "$bin" -s song.mml >/dev/null) || { echo "the new compile failed"; exit 1; }
state() { (cd "$1" && find . -mindepth 1 -printf '%p %y\n' -type f ! -name song.mml -exec sha256sum {} + | sort); }
old_state=$(state old)
new_state=$(state new)

# The run's length, to spread the moments over it.
start=$(date +%s%N)
cp old/song.asm old/song2.asm old/sngInit.c run/ && cp new/song.mml run/
(cd run && "$bin" -s song.mml >/dev/null)
length_us=$((($(date +%s%N) - start) / 1000))

fail=0
seen_old=0 seen_new=0
for i in $(seq 0 $((kills - 1))); do
    rm -f run/*.asm run/sngInit.c
    cp old/song.asm old/song2.asm old/sngInit.c run/
    delay_us=$((length_us * 13 * i / (10 * kills)))
    delay=$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))
    sig=$([ $((i % 2)) = 0 ] && echo TERM || echo INT)
    (cd run && exec "$bin" -s song.mml >/dev/null) &
    pid=$!
    sleep "$delay"
    kill -s "$sig" "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    now=$(state run)
    if [ "$now" = "$old_state" ]; then
        seen_old=$((seen_old + 1))
    elif [ "$now" = "$new_state" ]; then
        seen_new=$((seen_new + 1))
    else
        echo "SIG$sig after $delay s: neither the old outputs nor the new ones:"
        diff <(echo "$old_state") <(echo "$now")
        fail=1
    fi
done
echo "$kills signals: $seen_old found the old outputs, $seen_new the new ones"
exit $fail
