#!/usr/bin/env bash
# The player's outputs where the golden cases cannot reach: a WAV piped to aplay, and renders
# stopped by a signal, which must leave the folder as it was.
#
# usage: streams.sh PLINKFOLD_PLAY
set -u
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
problem() { echo "streams: $*"; fail=1; }

cat >song.mml <<'SONG'
.WAVE 0 square
31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
.TRACK 0 tune
.CHANNEL 1 lead
  T120 @0 V24 O4
top:
  c1 d1 e1 g1 /top/
SONG

# A WAV through a pipe: the bytes of the file the same render writes, sizes in the header
# that match the stream, and aplay plays it (to its null device).
command -v aplay >/dev/null 2>&1 || { echo "streams: aplay is missing (apt-get install alsa-utils)"; exit 1; }
"$bin" --seconds 1 -o file.wav song.mml >/dev/null || problem "render to a file failed"
"$bin" --seconds 1 -o - song.mml 2>.messages | tee piped.wav | aplay -D null - 2>.aplay
statuses=("${PIPESTATUS[@]}")
[ "${statuses[0]}" = 0 ] && [ "${statuses[2]}" = 0 ] ||
    problem "player | aplay exited ${statuses[*]}: $(cat .aplay)"
[ "$(cat .aplay)" = "Playing WAVE 'stdin' : Signed 16 bit Little Endian, Rate 44100 Hz, Stereo" ] ||
    problem "aplay says: $(cat .aplay)"
cmp -s file.wav piped.wav || problem "the piped WAV differs from the WAV file"
grep -qx 'wrote standard output: track 0, 1.00 s at 44100 Hz' .messages ||
    problem "standard error holds: $(cat .messages)"
size=$(stat -c %s piped.wav)
riff=$(od -An -t u4 -j 4 -N 4 piped.wav | tr -d ' ')
data=$(od -An -t u4 -j 40 -N 4 piped.wav | tr -d ' ')
[ "$riff" = $((size - 8)) ] && [ "$data" = $((size - 44)) ] ||
    problem "header sizes $riff and $data for a stream of $size bytes"
rm -f file.wav piped.wav .messages .aplay

# A render stopped by a signal: its temporary file is removed and the older take is
# untouched, for each signal the player cleans up after (no core file for SIGQUIT).
ulimit -c 0
printf 'an older take\n' >take.wav
before=$(sha256sum song.mml take.wav)
for sig in INT TERM HUP QUIT XFSZ ALRM USR1 USR2; do
    "$bin" --loops 1000 --seconds 3000 --rate 192000 -o take.wav song.mml >/dev/null 2>&1 &
    pid=$!
    # The render starts within moments, but on a machine under heavy load (many tests at
    # once, sanitizers) it may take long: wait while the player runs, up to a minute.
    for _ in $(seq 1200); do
        compgen -G 'take.wav.part*' >/dev/null && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    compgen -G 'take.wav.part*' >/dev/null || problem "SIG$sig: no temporary file while rendering"
    kill -s "$sig" "$pid" 2>/dev/null || problem "SIG$sig: the render ended before the signal"
    { wait "$pid"; } 2>/dev/null
    status=$?
    [ "$status" -gt 128 ] || problem "SIG$sig: exit status $status, not the signal's"
    left=$(ls -A | sort | tr '\n' ' ')
    [ "$left" = "song.mml take.wav " ] || problem "SIG$sig: the folder holds $left"
    [ "$(sha256sum song.mml take.wav)" = "$before" ] || problem "SIG$sig: a file changed"
done

# A source the player may not read: the system's reason (root reads every file).
if [ "$(id -u)" != 0 ]; then
    cp song.mml locked.mml && chmod 000 locked.mml
    out=$("$bin" locked.mml 2>&1)
    [ "$out" = "plinkfold-play: locked.mml: cannot open: Permission denied" ] ||
        problem "an unreadable source gives: $out"
    rm -f locked.mml
fi

[ "$fail" = 0 ] && echo "streams: piped WAV plays, interrupted renders leave nothing"
exit $fail
