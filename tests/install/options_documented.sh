#!/usr/bin/env bash
# Every option that --help lists is documented in the manual page's OPTIONS section and in the
# option table of the given guide, and neither documents an option --help lacks. Options are
# compared by their name: the dashes, the letters and an '=' ("-h=NAME" and "-h= NAME" are
# "-h=", "-bN" is "-b", "-o OUT.wav" is "-o").
#
# usage: options_documented.sh PROGRAM MANPAGE GUIDE_MD
set -u
bin=$1 man=$2 lang=$3
fail=0

# --help: one option a line, indented, the option first ("  -bN  place ...").
name() { sed -E 's/^(-[-a-z]*=?).*/\1/'; }
help=$("$bin" --help | awk '/^  -/ { print $1 }' | name | sort -u)
# The manual page: each .TP item of OPTIONS (".B \-v", ".BI \-h= NAME", ".BI \-b N").
manopts=$(awk '/^\.SH / { in_opts = ($2 == "OPTIONS") }
               in_opts && prev == ".TP" && /^\.B/ { sub(/^\.BI? /, ""); gsub(/\\/, ""); gsub(/ /, ""); print }
               { prev = $0 }' "$man" | tr -d '"' | name | sort -u)
# The language reference: the rows of the table headed "| option | effect |".
langopts=$(awk '/^\| option \| effect \|/ { in_table = 1; next }
                in_table && !/^\|/ { in_table = 0 }
                in_table && /^\| `-/ { split($0, cell, "`"); print cell[2] }' "$lang" | name | sort -u)

[ -n "$help" ] || { echo "--help lists no option"; exit 1; }
compare() { # name, list
    local missing extra
    missing=$(comm -23 <(echo "$help") <(echo "$2"))
    extra=$(comm -13 <(echo "$help") <(echo "$2"))
    [ -z "$missing" ] || { echo "$1 does not document: $(echo $missing)"; fail=1; }
    [ -z "$extra" ] || { echo "$1 documents options --help does not list: $(echo $extra)"; fail=1; }
}
compare "the manual page" "$manopts"
compare "the guide" "$langopts"
[ "$fail" = 0 ] && echo "options documented alike: $(echo $help)"
exit $fail
