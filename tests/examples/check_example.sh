#!/usr/bin/env bash
# Compiles one example song the way a user would and checks that it is clean.
#
# usage: check_example.sh PLINKFOLD EXAMPLES_DIR RELATIVE_PATH_OF_THE_SONG CHECK_OUTPUT
#
# The examples' sources are copied to a fresh temporary folder (so nothing is written into
# the source tree) and the song is compiled there with -s. It must
#   - exit with status 0;
#   - print no message: under -s the only lines left are the start lines of the .ADSR and
#     .PITCH blocks, which print even when silent, each followed by its echoed header;
#   - write its .asm file and sngInit.c;
#   - write output that resolves, as tests/image/check_output reads it through sngInit.c:
#     every symbol defined once and a symbol the assembler takes, every reference resolved,
#     each file within its page.
set -u
bin=$(realpath "$1")
examples=$(realpath "$2")
song=$3
checker=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Only the sources: output a user left in examples/ must not count.
(cd "$examples" && find . -name '*.mml' -exec cp --parents {} "$work/" \;)
cd "$work" || exit 1
fail=0
problem() { echo "$song: $*"; fail=1; }

"$bin" -s "$song" >"$work/.console" 2>&1 </dev/null
status=$?
[ "$status" = 0 ] || problem "exit status $status, expected 0"

# Pair each allowed start line with the echoed header line after it; anything else is a
# message the song should not cause.
awk -v song="$song" '
    expect_echo { if ($0 !~ /^\[\.(ADSR|PITCH)/) { bad = 1; print song ": not an echoed header: " $0 }
                  expect_echo = 0; next }
    $0 == "Processing ADSR Section: " || $0 == "Processing Pitch Section:" { expect_echo = 1; next }
    { bad = 1; print song ": unexpected message: " $0 }
    END { if (expect_echo) { bad = 1; print song ": start line without its header" } exit bad }
' "$work/.console" || fail=1

asm="${song%.*}.asm"
asm2="${song%.*}2.asm"
[ -s "$asm" ] || problem "no $asm written"
[ -s sngInit.c ] || problem "no sngInit.c written"
outputs=("$asm")
[ -f "$asm2" ] && outputs+=("$asm2")

if [ "$fail" = 0 ]; then
    for f in "${outputs[@]}"; do
        grep -qF ".include  \"$f\"" sngInit.c || problem "sngInit.c does not include $f"
    done
    if ! checked=$("$checker" --init sngInit.c 2>&1); then
        problem "the output does not resolve:"
        echo "$checked" | head -20
    fi
fi
[ "$fail" = 0 ] && echo "$song: clean"
exit $fail
