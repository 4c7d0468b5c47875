#!/usr/bin/env bash
# `cmake --install` puts both programs, the desktop entry and the icon where
# a freedesktop desktop finds them.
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

entry="$prefix/share/applications/vellomar.desktop"
[ -f "$entry" ] || fail "share/applications/vellomar.desktop is not installed"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(sed -n 1p "$entry")" = "[Desktop Entry]" ] || fail "the entry does not start with [Desktop Entry]"
[ "$(key Type)" = Application ] || fail "Type is not Application"
[ "$(key Name)" = Vellomar ] || fail "Name is not Vellomar"
[ "$(key Exec)" = vellomar ] || fail "Exec is not vellomar"
[ "$(key Icon)" = vellomar ] || fail "Icon is not vellomar"
categories=$(key Categories)
for category in Utility Development; do
  [[ ";$categories" == *";$category;"* ]] || fail "Categories lacks $category: $categories"
done
[[ "$categories" == *";" ]] || fail "Categories must end with a semicolon: $categories"

icon="$prefix/share/icons/hicolor/scalable/apps/vellomar.svg"
[ -f "$icon" ] || fail "the scalable icon is not installed"
grep -q '<svg ' "$icon" || fail "the icon is not an SVG picture"

echo "PASS: programs, desktop entry and icon installed"
