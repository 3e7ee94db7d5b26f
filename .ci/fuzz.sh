#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each for a bounded time, all at once. Fails on any crash, leak, sanitizer report or
# input slower than 1 s. Prints the executions per second and total executions of each.
#
# usage: bash .ci/fuzz.sh            FUZZ_SECONDS=60 (per harness), FUZZ_BUILD=build-fuzz
# Findings are kept in $FUZZ_BUILD/findings/ (crash-*, leak-*, timeout-*, slow-unit-* inputs);
# to replay one: build-fuzz/fuzz/fuzz_compile build-fuzz/findings/fuzz_compile-crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-60}
build=$root/${FUZZ_BUILD:-build-fuzz}

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPLINKFOLD_FUZZ=ON -DPLINKFOLD_TESTS=OFF -DPLINKFOLD_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz_compile fuzz_args fuzz_image fuzz_lsp

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings=$build/findings
mkdir -p "$findings"

# Seed corpora, collected from the golden cases and the examples at run time.
mkdir -p "$work/seed-compile" "$work/seed-args" "$work/seed-image"
n=0
while IFS= read -r -d '' f; do
    n=$((n + 1))
    cp "$f" "$work/seed-compile/$n.mml"
done < <(find tests/golden/cases -path '*/input/*' -type f -name '*.mml' -print0 2>/dev/null;
         find examples -type f -name '*.mml' -print0 2>/dev/null)
n=0
while IFS= read -r -d '' f; do
    n=$((n + 1))
    tr -s ' \t' '\n\n' <"$f" >"$work/seed-args/$n"
done < <(find tests/golden/cases -maxdepth 2 -name cmd -type f -print0 2>/dev/null)
printf 'song.mml\n' >"$work/seed-args/plain"
printf -- '-v\nsong.mml\n-s\nsong.mml\n' >"$work/seed-args/verbose-then-silent"
printf -- '-h=x\nsong.mml\n-b12\nempty.mml\nfolder\nmissing.mml\nsong.mml\n' >"$work/seed-args/mixed"
printf -- '--positions\n-h\nsong.mml\npart.mml\n' >"$work/seed-args/positions"
printf -- '-b254\nbig.mml\n-b3\nfull.mml\nsong.mml\n' >"$work/seed-args/split-banks"
printf -- '-s\n--max-messages=3\nsong.mml\n-b255\nbig.mml\n' >"$work/seed-args/limits"
printf '\001--info\n--list\nsong.mml\nbig.mml\n' >"$work/seed-args/player-info"
printf '\001--vgm\nout.vgm\n-o\nout.wav\n--track\n1\nsong.mml\n' >"$work/seed-args/player-files"
n=0
while IFS= read -r -d '' f; do
    n=$((n + 1))
    dir=$(dirname "$f")
    if [ -f "$dir/sngInit.c" ]; then
        { cat "$f"; printf '\0'; cat "$dir/sngInit.c"; } >"$work/seed-image/$n"
    else
        cp "$f" "$work/seed-image/$n"
    fi
done < <(find tests/golden/cases -path '*/expected/files/*' -type f -name '*.asm' -size -64k -print0 2>/dev/null)

# Sessions of the language server: framed messages as an editor sends them.
mkdir -p "$work/seed-lsp"
frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
song='.TRACK 0 t\n.CHANNEL 0\nriff=c d e\n.CHANNEL 1 lead\ntop:\n  V20 O4 c4 d (riff) @0 @E1 ^ME0\n  /Top/\n.CHANEL 2\n'
uri='file:///nowhere/song.mml'
pos='"textDocument":{"uri":"'$uri'"},"position":{"line":5,"character":8}'
{
    frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
    frame '{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"'$uri'","version":1,"text":"'"$song"'"}}}'
    for m in hover definition references completion; do
        frame '{"jsonrpc":"2.0","id":2,"method":"textDocument/'$m'","params":{'"$pos"'}}'
    done
    for m in documentSymbol foldingRange semanticTokens/full; do
        frame '{"jsonrpc":"2.0","id":3,"method":"textDocument/'$m'","params":{"textDocument":{"uri":"'$uri'"}}}'
    done
    frame '{"jsonrpc":"2.0","id":4,"method":"textDocument/codeAction","params":{"textDocument":{"uri":"'$uri'"},"range":{"start":{"line":0,"character":0},"end":{"line":9,"character":0}},"context":{"diagnostics":[]}}}'
    frame '{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"'$uri'","version":2},"contentChanges":[{"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":3}},"text":"x"}]}}'
    frame '{"jsonrpc":"2.0","id":5,"method":"workspace/executeCommand","params":{"command":"plinkfold.exportWav","arguments":["'$uri'"]}}'
    frame '{"jsonrpc":"2.0","id":6,"method":"shutdown"}'
    frame '{"jsonrpc":"2.0","method":"exit"}'
} >"$work/seed-lsp/session"
printf 'Content-Length: 3\r\n\r\n[1]Content-Length: 99999999999\r\n\r\n' >"$work/seed-lsp/bad-frames"

# The harnesses work in a private folder under TMPDIR; a memory file system is much faster.
fuzz_tmp=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && fuzz_tmp=/dev/shm

run() {
    local harness=$1 max_len=$2
    shift 2
    mkdir -p "$work/corpus-$harness"
    TMPDIR=$fuzz_tmp "$build/fuzz/$harness" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
        -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$findings/$harness-" "$@" \
        "$work/corpus-$harness" "$work/seed-${harness#fuzz_}" >"$work/$harness.log" 2>&1
}

harnesses=(fuzz_compile fuzz_args fuzz_image fuzz_lsp)
declare -A pid
# 8192 bytes of source are enough to reach the page split and the 16K stop.
run fuzz_compile 8192 -dict="$root/fuzz/mml.dict" & pid[fuzz_compile]=$!
run fuzz_args 1024 & pid[fuzz_args]=$!
run fuzz_image 32768 & pid[fuzz_image]=$!
run fuzz_lsp 16384 & pid[fuzz_lsp]=$!

failed=0
for h in "${harnesses[@]}"; do
    status=0
    wait "${pid[$h]}" || status=$?
    log=$work/$h.log
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    slowest=$(sed -n 's/^stat::slowest_unit_time_sec: *//p' "$log" | tail -1)
    echo "$h: ${execs:-?} executions, ${rate:-?} executions/s, slowest input ${slowest:-?} s, exit $status"
    if [ "$status" != 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|SUMMARY: |plinkfold fuzz finding' "$log"; then
        echo "--- $h found a fault:"
        grep -E -A30 'ERROR:|runtime error:|plinkfold fuzz finding|ALARM' "$log" | head -60
        failed=1
    fi
done
if [ "$failed" != 0 ]; then
    echo "fuzzing failed; the inputs are in $findings"
    exit 1
fi
echo "fuzzing: no finding"
