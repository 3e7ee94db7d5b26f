#!/usr/bin/env bash
# Runs one golden case in a fresh temporary folder and compares everything it produced.
#
# A case folder holds:
#   cmd             the arguments, as shell words on one line (default: song.mml)
#   input/          files copied into the working folder before the run (optional)
#   setup           optional bash script run in the working folder before the run
#   expected/stdout the exact console text
#   expected/stderr the exact text on standard error, when there is any (none: it must be empty)
#   expected/status the exit status
#   expected/files/ every file the run creates or changes, with its exact bytes
# After the run the working folder must hold exactly input/ overlaid with expected/files/:
# nothing else written, nothing the user wrote changed.
#
# usage: run_case.sh PLINKFOLD CASE_DIR      (GOLDEN_UPDATE=1 rewrites expected/ from the run)
#
# With a third argument CHECKER (tests/image/check_output), a case whose expected status is 0
# also has the .asm files and sngInit.c it produced checked to resolve (every referenced
# symbol defined exactly once, .db operands bytes or LOW/HIGH, at most 8190 data lines a
# file), unless the case folder holds a file `unresolved` that says why its output cannot.
set -u
bin=$(realpath "$1")
case_dir=$(realpath "$2")
checker=${3:+$(realpath "$3")}
work=$(mktemp -d)
want=$(mktemp -d)
trap 'rm -rf "$work" "$want"' EXIT

[ -d "$case_dir/input" ] && cp -a "$case_dir/input/." "$work/"
args="song.mml"
[ -f "$case_dir/cmd" ] && args=$(cat "$case_dir/cmd")
if [ -f "$case_dir/setup" ]; then
    (cd "$work" && bash "$case_dir/setup") || { echo "setup failed"; exit 1; }
fi
# Snapshot of the folder as the user left it, to find what the run wrote.
before=$(cd "$work" && find . -mindepth 1 \( -type f -o -type l \) -printf '%p %s %T@\n' | sort)

(cd "$work" && eval "set -- $args" && "$bin" "$@" >"$work/.stdout" 2>"$work/.stderr" </dev/null)
status=$?
mv "$work/.stdout" "$want/.actual_stdout"
mv "$work/.stderr" "$want/.actual_stderr"

if [ "${GOLDEN_UPDATE:-0}" = 1 ]; then
    rm -rf "$case_dir/expected"
    mkdir -p "$case_dir/expected/files"
    cp "$want/.actual_stdout" "$case_dir/expected/stdout"
    [ -s "$want/.actual_stderr" ] && cp "$want/.actual_stderr" "$case_dir/expected/stderr"
    echo "$status" >"$case_dir/expected/status"
    after=$(cd "$work" && find . -mindepth 1 \( -type f -o -type l \) -printf '%p %s %T@\n' | sort)
    comm -13 <(echo "$before") <(echo "$after") | while read -r path _; do
        [ -f "$work/$path" ] && [ ! -L "$work/$path" ] || continue
        mkdir -p "$case_dir/expected/files/$(dirname "$path")"
        cp "$work/$path" "$case_dir/expected/files/$path"
    done
    echo "updated $(basename "$case_dir")"
    exit 0
fi

fail=0
if ! cmp -s "$want/.actual_stdout" "$case_dir/expected/stdout"; then
    echo "--- console text differs (expected, actual):"
    diff -a "$case_dir/expected/stdout" "$want/.actual_stdout" | head -40
    fail=1
fi
expected_stderr=/dev/null
[ -f "$case_dir/expected/stderr" ] && expected_stderr="$case_dir/expected/stderr"
if ! cmp -s "$want/.actual_stderr" "$expected_stderr"; then
    echo "--- standard error differs (expected, actual):"
    diff -a "$expected_stderr" "$want/.actual_stderr" | head -40
    fail=1
fi
expected_status=$(cat "$case_dir/expected/status")
if [ "$status" != "$expected_status" ]; then
    echo "--- exit status $status, expected $expected_status"
    fail=1
fi
[ -d "$case_dir/input" ] && cp -a "$case_dir/input/." "$want/"
[ -f "$case_dir/setup" ] && (cd "$want" && bash "$case_dir/setup" >/dev/null 2>&1)
rm -f "$want/.actual_stdout" "$want/.actual_stderr"
[ -d "$case_dir/expected/files" ] && cp -a "$case_dir/expected/files/." "$want/"
if ! diff -r --no-dereference "$want" "$work" >"$work.diff" 2>&1; then
    echo "--- files differ (expected, actual):"
    head -60 "$work.diff"
    fail=1
fi
rm -f "$work.diff"
if [ -n "$checker" ] && [ "$expected_status" = 0 ] && [ -d "$case_dir/expected/files" ] &&
    [ ! -f "$case_dir/unresolved" ]; then
    mapfile -t produced < <(cd "$case_dir/expected/files" && find . -type f \( -name '*.asm' -o -name sngInit.c \) | sort)
    if [ ${#produced[@]} -gt 0 ] && ! checked=$(cd "$work" && "$checker" --produced . "${produced[@]}" 2>&1); then
        echo "--- the output does not resolve:"
        echo "$checked" | head -20
        fail=1
    fi
fi
exit $fail
