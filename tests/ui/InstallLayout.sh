#!/usr/bin/env bash
# `cmake --install` puts both programs, the desktop entry, the icons and the
# metadata where a freedesktop desktop finds them, the manual pages where man
# finds them, and the completions where bash and zsh load them from.
#
# Usage: InstallLayout.sh CMAKE BUILD_DIR
set -euo pipefail

cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for program in vellomar vellomar-sum; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done

id=org.vellomar.Vellomar
entry="$prefix/share/applications/$id.desktop"
[ -f "$entry" ] || fail "share/applications/$id.desktop is not installed"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(sed -n 1p "$entry")" = "[Desktop Entry]" ] || fail "the entry does not start with [Desktop Entry]"
[ "$(key Type)" = Application ] || fail "Type is not Application"
[ "$(key Name)" = Vellomar ] || fail "Name is not Vellomar"
[ "$(key Exec)" = "vellomar %f" ] || fail "Exec is not vellomar %f"
[ "$(key MimeType)" = "text/x-ihex;text/x-srecord;application/x-firmware-elf;" ] ||
  fail "MimeType is not Intel HEX, S-record and ELF: $(key MimeType)"
mime="$prefix/share/mime/packages/$id.xml"
for type in text/x-ihex text/x-srecord application/x-firmware-elf; do
  grep -q "<mime-type type=\"$type\">" "$mime" || fail "share/mime/packages/$id.xml does not define $type"
done
[ "$(key Icon)" = $id ] || fail "Icon is not $id"
categories=$(key Categories)
for category in Development Electronics; do
  [[ ";$categories" == *";$category;"* ]] || fail "Categories lacks $category: $categories"
done
[[ "$categories" == *";" ]] || fail "Categories must end with a semicolon: $categories"

icon="$prefix/share/icons/hicolor/scalable/apps/$id.svg"
[ -f "$icon" ] || fail "the scalable icon is not installed"
grep -q '<svg ' "$icon" || fail "the icon is not an SVG picture"
for size in 48 128 256; do
  [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" ] || fail "the $size px icon is not installed"
done

[ -f "$prefix/share/metainfo/$id.metainfo.xml" ] || fail "share/metainfo/$id.metainfo.xml is not installed"

for page in vellomar vellomar-sum; do
  gzip -t "$prefix/share/man/man1/$page.1.gz" 2>/dev/null || fail "share/man/man1/$page.1.gz is not installed"
done

[ -f "$prefix/share/bash-completion/completions/vellomar-sum" ] || fail "the bash completion is not installed"
[ -f "$prefix/share/zsh/vendor-completions/_vellomar-sum" ] || fail "the zsh completion is not installed"

echo "PASS: programs, desktop entry, icons, metadata, manual pages and completions installed"
