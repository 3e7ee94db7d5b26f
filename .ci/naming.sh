#!/usr/bin/env bash
# One naming style across the tree (.clang-tidy): every C++ file of src/, tests/, bench/ and
# fuzz/ checked with clang-tidy's readability-identifier-naming, each against the build
# that compiles it.
#
# usage: bash .ci/naming.sh BUILD BENCH_BUILD FUZZ_BUILD   (folders with compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: naming.sh BUILD BENCH_BUILD FUZZ_BUILD} bench=${2:?} fuzz=${3:?}
for db in "$build" "$bench" "$fuzz"; do
    [ -f "$db/compile_commands.json" ] || {
        echo "naming: $db has no compile_commands.json (configure it with CMake first)"
        exit 2
    }
done
check() {
    local db=$1
    shift
    [ $# -gt 0 ] || return 0
    # A file the build does not compile, or a clang-tidy that fails, fails the check by name.
    printf '%s\n' "$@" | xargs -P"$(nproc)" -n4 clang-tidy -p "$db" --quiet --extra-arg=-w \
        2>/dev/null || echo "error: clang-tidy failed on a file of $db's sources"
}
out=$(
    # The layer probes (tests/layers) are sources that must not compile.
    check "$build" $(git ls-files 'src/*.cpp' 'tests/*.cpp' ':!tests/layers/*')
    check "$bench" $(git ls-files 'bench/*.cpp')
    check "$fuzz" $(git ls-files 'fuzz/*.cpp')
)
if grep -q 'warning:\|error:' <<<"$out"; then
    grep -A3 'warning:\|error:' <<<"$out" | sort -u
    echo "naming: names off the project's style (see .clang-tidy)"
    exit 1
fi
echo "naming: one style"
