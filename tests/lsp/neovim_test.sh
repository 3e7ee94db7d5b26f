#!/usr/bin/env bash
# A real editor: Debian's Neovim, headless, with the shipped configuration
# (editors/neovim), opens a song with a mistake; the diagnostics, a hover and a definition
# that Neovim itself received are read back and checked.
#
# usage: neovim_test.sh NVIM PLINKFOLD-LSP SOURCE_DIR
set -u
nvim=$1 server=$2 src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state \
       XDG_CACHE_HOME=$work/cache

cat >"$work/song.mml" <<'MML'
.TRACK 0 tune
.CHANNEL 0
  T120 L8
riff=c d e f
.CHANNEL 1 lead
  V20 O4
  c4 d e (riff) c1.
MML

timeout 60 "$nvim" --headless -n -i NONE -u NONE \
    --cmd "lua Editors='$src/editors/neovim' Server='$server' Song='$work/song.mml' Out='$work/out.json' Hover={6,2} Definition={6,11}" \
    -c "luafile $src/tests/lsp/neovim_test.lua" >"$work/nvim.log" 2>&1
status=$?
fail=0
problem() { echo "neovim: $*"; fail=1; }
[ "$status" = 0 ] || problem "Neovim ended with status $status: $(cat "$work/nvim.log")"
[ -s "$work/out.json" ] || { problem "Neovim wrote no result"; exit 1; }
out=$(cat "$work/out.json")
echo "$out"
check() { # description, extended regular expression over the result
    grep -qE "$2" <<<"$out" || problem "$1"
}
check "the client did not attach" '"attached": ?true'
# The note too long for its byte: the warning's code at line 7, column 17 (from 0: 6, 16).
check "no length-overflow diagnostic at line 7" '\{[^}]*"code": ?"length-overflow"[^}]*\}'
check "the diagnostic is not at its place" '"col": ?16[^}]*"line": ?6|"line": ?6[^}]*"col": ?16'
# The hover of the first note: its pitch and length.
check "the hover does not name C4" 'C4'
check "the hover gives no length" '48 ticks'
# The macro call goes to its definition on line 4 (3 from 0).
check "the definition is not the macro's line" '"definition": ?\{.*"start": ?\{[^}]*"line": ?3'
[ "$fail" = 0 ] && echo "neovim: diagnostics, hover and definition received"
exit $fail
