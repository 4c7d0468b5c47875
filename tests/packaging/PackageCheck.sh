#!/usr/bin/env bash
# Builds the Debian package from a build folder with CPack into a temporary
# folder and checks it as a user's system would see it: its name and control
# fields, lintian (no error, no warning), the desktop entry and the AppStream
# metadata through their validators, exactly the expected files, and the
# unpacked vellomar-sum computing a sum. Prints every validator's output.
#
# Usage: PackageCheck.sh CPACK BUILD_DIR PROJECT_VERSION
set -euo pipefail

cpack=$1
build=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack did not build the package"; }
arch=$(dpkg --print-architecture)
deb="$work/out/vellomar_${version}-1_${arch}.deb"
[ -f "$deb" ] || fail "no vellomar_${version}-1_${arch}.deb; CPack made: $(ls "$work/out")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = vellomar ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "Version is $(field Version), not $version-1"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
for name in Maintainer Section Priority Homepage Description; do
  [ -n "$(field $name)" ] || fail "the control file has no $name"
done
# The window's libraries come from dpkg-shlibdeps, the platform plug-ins by hand.
depends=$(field Depends)
for package in libc6 libqt6widgets6 qt6-qpa-plugins; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done

echo "== lintian"
# lintian exits non-zero for errors and warnings only; its report is kept in
# full so that information tags show in the test's output too.
lintian --pedantic --display-info --show-overrides "$deb" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
! grep -qE '^[EW]: ' "$work/lintian" || fail "lintian reports errors or warnings"

root="$work/root"
dpkg-deb -x "$deb" "$root"

# Exactly these files, so that nothing goes missing and nothing stray
# (a test program, a header) slips in.
(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/files"
LC_ALL=C sort >"$work/expected" <<'EOF'
usr/bin/vellomar
usr/bin/vellomar-sum
usr/share/applications/org.vellomar.Vellomar.desktop
usr/share/bash-completion/completions/vellomar-sum
usr/share/doc/vellomar/changelog.Debian.gz
usr/share/doc/vellomar/copyright
usr/share/icons/hicolor/128x128/apps/org.vellomar.Vellomar.png
usr/share/icons/hicolor/256x256/apps/org.vellomar.Vellomar.png
usr/share/icons/hicolor/48x48/apps/org.vellomar.Vellomar.png
usr/share/icons/hicolor/scalable/apps/org.vellomar.Vellomar.svg
usr/share/lintian/overrides/vellomar
usr/share/man/man1/vellomar-sum.1.gz
usr/share/man/man1/vellomar.1.gz
usr/share/metainfo/org.vellomar.Vellomar.metainfo.xml
usr/share/mime/packages/org.vellomar.Vellomar.xml
usr/share/zsh/vendor-completions/_vellomar-sum
EOF
diff -u "$work/expected" "$work/files" || fail "the package's files differ from the expected ones (- expected, + packaged)"

echo "== desktop-file-validate"
entry="$root/usr/share/applications/org.vellomar.Vellomar.desktop"
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate reports: $report"
grep -qx 'Icon=org.vellomar.Vellomar' "$entry" || fail "the entry's Icon is not the application id"

echo "== appstreamcli validate --no-net"
metainfo="$root/usr/share/metainfo/org.vellomar.Vellomar.metainfo.xml"
for command in "validate --no-net --pedantic $metainfo" "validate-tree --no-net --pedantic $root"; do
  # shellcheck disable=SC2086 # the command's words
  report=$(appstreamcli $command --no-color 2>&1) || { echo "$report"; fail "appstreamcli ${command%% *} failed"; }
  echo "$report"
  ! grep -qE '^ *[EW]: ' <<<"$report" || fail "appstreamcli ${command%% *} reports errors or warnings"
done

# One version everywhere: the package's, the changelog's newest entry, the
# metadata's newest release and the program's own.
# (Compressed files are unpacked to files first: a reader that stops early
# must not break a pipe under pipefail.)
zcat "$root/usr/share/doc/vellomar/changelog.Debian.gz" >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changelog_version" = "$version-1" ] ||
  fail "packaging/changelog's newest entry is $changelog_version; add one for $version-1"
release=$(grep -oE -m1 '<release version="[^"]+"' "$metainfo" | cut -d'"' -f2)
[ "$release" = "$version" ] || fail "the metadata's newest release is $release, not $version"
head -n1 "$root/usr/share/doc/vellomar/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"

# The unpacked program, as installed.
sum="$root/usr/bin/vellomar-sum"
printf '\x01\x02\x03\x04\x05' >"$work/five.bin"
printf 'Start from [00000000]=01 to [00000004]=05\n0F\n' >"$work/expected-sum"
"$sum" "$work/five.bin" >"$work/got-sum" || fail "the packaged vellomar-sum failed"
diff -u "$work/expected-sum" "$work/got-sum" || fail "the packaged vellomar-sum printed other lines"
version_lines=$("$sum" --version) || fail "vellomar-sum --version failed"
[[ ${version_lines%%$'\n'*} == *" $version" ]] || fail "vellomar-sum --version does not say $version: $version_lines"

# Manual pages: gzip files that man reads without a complaint, with the
# program's version in them.
for page in vellomar-sum vellomar; do
  file="$root/usr/share/man/man1/$page.1.gz"
  gzip -t "$file" || fail "$page.1.gz is not a gzip file"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $page(1): $warnings"
  zcat "$file" >"$work/$page.1"
  grep -q "^\.TH .*$version" "$work/$page.1" || fail "$page(1) does not carry version $version"
done
grep -qF -- '\-\-start' "$work/vellomar-sum.1" || fail "vellomar-sum(1) does not describe --start"

# Completions where bash-completion and zsh look for them.
grep -q '^complete -F _vellomar_sum vellomar-sum$' "$root/usr/share/bash-completion/completions/vellomar-sum" ||
  fail "the bash completion does not register itself for vellomar-sum"
[ "$(head -n1 "$root/usr/share/zsh/vendor-completions/_vellomar-sum")" = '#compdef vellomar-sum' ] ||
  fail "the zsh completion does not start with #compdef vellomar-sum"

# Each bitmap icon is a PNG of its folder's size (width and height are the
# big-endian words at bytes 16 and 20).
for size in 48 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/org.vellomar.Vellomar.png"
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the $size px icon is not a PNG"
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [ "$width x $height" = "$size x $size" ] || fail "the $size px icon is $width x $height"
done

echo "PASS: $(basename "$deb") builds, validates and works unpacked"
