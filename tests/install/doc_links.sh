#!/usr/bin/env bash
# Every relative link of the given Markdown files leads to a file or folder that exists,
# taken from the folder of the file that holds it (links to the web and to headings of the
# same file are not checked).
#
# usage: doc_links.sh FILE.md...
set -u
fail=0
checked=0
for md in "$@"; do
    [ -f "$md" ] || { echo "doc links: no file $md"; fail=1; continue; }
    dir=$(dirname "$md")
    while IFS= read -r target; do
        case "$target" in
        http://* | https://* | mailto:* | '#'*) continue ;;
        esac
        path=${target%%#*}
        checked=$((checked + 1))
        [ -e "$dir/$path" ] || { echo "doc links: $md links to $target, which does not exist"; fail=1; }
    done < <(grep -o '\]([^)]*)' "$md" | sed -E 's/^\]\(([^) ]*).*\)$/\1/')
done
[ "$fail" = 0 ] && echo "doc links: $checked links in $# files lead somewhere"
exit $fail
