#!/usr/bin/env bash
# Makes the Debian package with CPack and checks what it holds and that its program runs.
#
# usage: debian_package.sh CPACK BUILD_DIR VERSION STUDIO    (STUDIO: ON when it is built)
set -u
cpack=$1 build=$2 version=$3 studio=$4
for tool in dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null 2>&1 || { echo "debian package: $tool is missing (apt-get install dpkg-dev)"; exit 1; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail=0
problem() { echo "debian package: $*"; fail=1; }

(cd "$build" && "$cpack" -G DEB -B "$out" >"$out/.cpack.log" 2>&1) ||
    { cat "$out/.cpack.log"; echo "debian package: cpack -G DEB failed"; exit 1; }
debs=("$out"/plinkfold_*.deb)
[ -f "${debs[0]}" ] || { cat "$out/.cpack.log"; echo "debian package: no plinkfold_*.deb made"; exit 1; }
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = plinkfold ] || problem "Package field is not plinkfold"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || problem "Version field is not $version"
[ -n "$(dpkg-deb -f "$deb" Depends)" ] || problem "no Depends field (shared library dependencies)"
contents=$(dpkg-deb -c "$deb")
paths=(./usr/bin/plinkfold ./usr/bin/plinkfold-play ./usr/share/man/man1/plinkfold.1
       ./usr/share/man/man1/plinkfold-play.1 ./usr/bin/plinkfold-lsp ./usr/share/man/man1/plinkfold-lsp.1
       ./usr/share/doc/plinkfold/language.md
       ./usr/share/doc/plinkfold/examples/demo.mml)
[ "$studio" = ON ] && paths+=(./usr/bin/plinkfold-studio ./usr/share/man/man1/plinkfold-studio.1)
for path in "${paths[@]}"; do
    grep -qE " $path\$" <<<"$contents" || problem "the package does not hold $path"
done
dpkg-deb -x "$deb" "$out/root"
got=$("$out/root/usr/bin/plinkfold" --version) || problem "the packaged program failed to run"
[ "$got" = "plinkfold $version" ] || problem "the packaged program printed [$got]"
[ "$fail" = 0 ] && echo "debian package: $(basename "$deb") holds the program, its manual page and docs"
exit $fail
