#!/usr/bin/env bash
# Builds the compiler in Release mode and runs the resource benchmark on it.
# usage: bash bench/run.sh [plinkfold_bench options]     BENCH_BUILD=build-bench
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLINKFOLD_BENCH=ON -DPLINKFOLD_TESTS=OFF >/dev/null
cmake --build "$build" --target plinkfold plinkfold_bench
"$build/bench/plinkfold_bench" "$@"
