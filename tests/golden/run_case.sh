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
# The compiler's cases run a second time with -w in front of the arguments: the console text
# must be the expected one without its warning and reason lines (or expected/stdout-w, where a
# warning follows a message that has no line end of its own), with the same status and the
# same files (a case folder holding a file `no-w-pass` says why it is left out).
#
# usage: run_case.sh PLINKFOLD CASE_DIR      (GOLDEN_UPDATE=1 rewrites expected/ from the run)
#
# With a third argument CHECKER (tests/image/check_output), a case whose expected status is 0
# also has the .asm files and sngInit.c it produced checked to resolve (every referenced
# symbol defined exactly once, every name a symbol, .db operands bytes or LOW/HIGH, each
# file within its page and a split's first file filling it), unless the case folder holds a
# file `unresolved` that says why its output cannot; then a warning must say so too.
set -u
bin=$(realpath "$1")
case_dir=$(realpath "$2")
checker=${3:+$(realpath "$3")}
work=$(mktemp -d)
want=$(mktemp -d)
trap 'rm -rf "$work" "$want"' EXIT

# A folder as the user leaves it before the run: the case's input, then its setup.
prepare() {
    [ -d "$case_dir/input" ] && cp -a "$case_dir/input/." "$1/"
    [ ! -f "$case_dir/setup" ] || (cd "$1" && bash "$case_dir/setup")
}
prepare "$work" || { echo "setup failed"; exit 1; }
args="song.mml"
[ -f "$case_dir/cmd" ] && args=$(cat "$case_dir/cmd")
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
prepare "$want" >/dev/null 2>&1
rm -f "$want/.actual_stdout" "$want/.actual_stderr"
[ -d "$case_dir/expected/files" ] && cp -a "$case_dir/expected/files/." "$want/"
# FIFOs and devices are compared by their names and kinds (diff cannot read them), then left
# out of the comparison of contents.
specials() { (cd "$1" && find . \( -type p -o -type c -o -type b -o -type s \) -printf '%p %y\n' | sort); }
if [ "$(specials "$want")" != "$(specials "$work")" ]; then
    echo "--- special files differ (expected, actual):"
    diff <(specials "$want") <(specials "$work") | head -20
    fail=1
fi
find "$want" "$work" \( -type p -o -type c -o -type b -o -type s \) -delete
if ! diff -r --no-dereference "$want" "$work" >"$work.diff" 2>&1; then
    echo "--- files differ (expected, actual):"
    head -60 "$work.diff"
    fail=1
fi
rm -f "$work.diff"
rm -rf "$want" # compared: its room goes to the -w run
warned=0
grep -q -a -E '^([^ ]*:[0-9]+:[0-9]+: )?Warning: ' "$case_dir/expected/stdout" && warned=1
if [ -f "$case_dir/unresolved" ] && [ "$warned" = 0 ]; then
    echo "--- the case says its output does not resolve, but no warning says so"
    fail=1
fi
if [ -n "$checker" ] && [ "$expected_status" = 0 ] && [ -d "$case_dir/expected/files" ] &&
    { [ "$warned" = 0 ] || [ ! -f "$case_dir/unresolved" ]; }; then
    mapfile -t produced < <(cd "$case_dir/expected/files" && find . -type f \( -name '*.asm' -o -name sngInit.c \) | sort)
    if [ ${#produced[@]} -gt 0 ] && ! checked=$(cd "$work" && "$checker" --produced . "${produced[@]}" 2>&1); then
        echo "--- the output does not resolve:"
        echo "$checked" | head -20
        fail=1
    fi
fi
# The same run with -w: the compiler's own console text, which is the text above without its
# warnings and reason lines, and the very same files (a warning never changes a byte).
if [ "${GOLDEN_NO_W:-0}" != 1 ] && [ "$(basename "$bin")" = plinkfold ] && [ -n "$args" ] &&
    [ ! -f "$case_dir/no-w-pass" ]; then
    again=$(mktemp -d)
    prepare "$again" >/dev/null 2>&1
    (cd "$again" && eval "set -- $args" && "$bin" -w "$@" >"$again/.stdout" </dev/null)
    status_w=$?
    if [ -f "$case_dir/expected/stdout-w" ]; then
        cp "$case_dir/expected/stdout-w" "$again.want"
    else
        sed -E -e '/^([^ ]*:[0-9]+:[0-9]+: )?Warning: /d' -e '/^Reason: /d' \
            "$case_dir/expected/stdout" >"$again.want"
    fi
    if ! diff -a "$again.want" "$again/.stdout" >"$again.diff"; then
        echo "--- with -w the console text is not the text without warnings (expected, actual):"
        head -20 "$again.diff"
        fail=1
    fi
    [ "$status_w" = "$expected_status" ] || { echo "--- with -w exit status $status_w"; fail=1; }
    rm -f "$again/.stdout" "$again.diff" "$again.want"
    find "$again" \( -type p -o -type c -o -type b -o -type s \) -delete 2>/dev/null
    if ! diff -r --no-dereference "$work" "$again" >/dev/null 2>&1; then
        echo "--- with -w the files differ"
        fail=1
    fi
    rm -rf "$again"
fi
exit $fail
