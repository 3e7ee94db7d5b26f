#!/usr/bin/env bash
# Installs the build into a fresh temporary prefix, as a user would with cmake --install, and
# uses what was installed: the program, its manual page, the language reference and the
# example songs.
#
# usage: install_prefix.sh CMAKE BUILD_DIR SOURCE_DIR VERSION
set -u
cmake=$1 build=$2 src=$3 version=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail=0
problem() { echo "install: $*"; fail=1; }

"$cmake" --install "$build" --prefix "$prefix" >"$prefix/.install.log" 2>&1 ||
    { cat "$prefix/.install.log"; echo "install: cmake --install failed"; exit 1; }

bin="$prefix/bin/plinkfold"
man="$prefix/share/man/man1/plinkfold.1"
doc="$prefix/share/doc/plinkfold"
[ -x "$bin" ] || { echo "install: no executable $bin"; exit 1; }

out=$("$bin" --version) || problem "--version exited with $?"
[ "$out" = "plinkfold $version" ] || problem "--version printed [$out], expected [plinkfold $version]"

[ -f "$man" ] || problem "no manual page at share/man/man1/plinkfold.1"
[ -f "$prefix/share/man/man1/plinkfold-play.1" ] || problem "no manual page at share/man/man1/plinkfold-play.1"
[ -f "$prefix/share/man/man1/plinkfold-lsp.1" ] || problem "no manual page at share/man/man1/plinkfold-lsp.1"
[ -f "$man" ] && { cmp -s "$man" "$src/docs/plinkfold.1" || problem "installed manual page differs from docs/plinkfold.1"; }
[ -f "$man" ] && { head -1 "$man" | grep -qF "\"plinkfold $version\"" ||
    problem "the manual page's .TH line does not name version $version: $(head -1 "$man")"; }
if [ -f "$man" ] && command -v man >/dev/null 2>&1; then
    # The page must render without warnings and have the sections a manual page needs.
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man" 2>"$prefix/.man.err")
    [ -s "$prefix/.man.err" ] && problem "man reports: $(cat "$prefix/.man.err")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
        grep -qx "$section" <<<"$text" || problem "the rendered manual page has no $section section"
    done
fi
[ -f "$doc/language.md" ] || problem "no language reference at share/doc/plinkfold/language.md"
[ -f "$doc/examples/demo.mml" ] || problem "no examples at share/doc/plinkfold/examples"
# The installed guides' links lead to what was installed beside them.
links=$(bash "$(dirname "$0")/doc_links.sh" "$doc"/*.md) || problem "$links"

# Compile the installed minimal example with the installed program, in a folder of its own.
work="$prefix/work"
mkdir -p "$work"
if [ -f "$doc/examples/minimal.mml" ]; then
    cp "$doc/examples/minimal.mml" "$work/"
    (cd "$work" && "$bin" -s minimal.mml >"$work/.console" 2>&1)
    status=$?
    [ "$status" = 0 ] || problem "compiling minimal.mml exited with $status"
    [ -s "$work/.console" ] && problem "compiling minimal.mml printed: $(cat "$work/.console")"
    grep -q '^TRACK_IX:' "$work/minimal.asm" 2>/dev/null || problem "minimal.asm has no TRACK_IX"
    grep -qF '.include  "minimal.asm"' "$work/sngInit.c" 2>/dev/null ||
        problem "sngInit.c does not include minimal.asm"
else
    problem "no minimal.mml among the installed examples"
fi
# The installed player renders the compiled example.
player="$prefix/bin/plinkfold-play"
[ -f "$doc/player.md" ] || problem "no player guide at share/doc/plinkfold/player.md"
if [ -x "$player" ]; then
    if [ -f "$work/minimal.asm" ]; then
        (cd "$work" && "$player" minimal.asm >"$work/.play" 2>&1) ||
            problem "plinkfold-play minimal.asm failed: $(cat "$work/.play")"
        [ -s "$work/minimal.wav" ] || problem "plinkfold-play wrote no minimal.wav"
    fi
else
    problem "no executable $player"
fi
[ "$fail" = 0 ] && echo "install: plinkfold $version installed and working in a temporary prefix"
exit $fail
