#!/usr/bin/env bash
# Builds the two Debian packages from a build folder with CPack into a
# temporary folder and checks them as a user's system would see them:
# vellomar-sum, the command line alone (no Qt, no fonts), and vellomar, the
# window, depending on it. Their names and control fields, lintian (no
# error, no warning), the desktop entry and the AppStream metadata through
# their validators, exactly the expected files in each, the unpacked
# vellomar-sum computing a sum, and both installed with dpkg into a
# throwaway root: vellomar-sum alone with nothing else there, the window
# refused without it. Prints every validator's output.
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
  { cat "$work/cpack.log" >&2; fail "cpack did not build the packages"; }
arch=$(dpkg --print-architecture)
sum_deb="$work/out/vellomar-sum_${version}-1_${arch}.deb"
window_deb="$work/out/vellomar_${version}-1_${arch}.deb"
for deb in "$sum_deb" "$window_deb"; do
  [ -f "$deb" ] || fail "no $(basename "$deb"); CPack made: $(ls "$work/out")"
done
[ "$(find "$work/out" -maxdepth 1 -name '*.deb' | wc -l)" = 2 ] || fail "CPack made other packages too: $(ls "$work/out")"

field() { dpkg-deb --field "$1" "$2"; }
for deb in "$sum_deb" "$window_deb"; do
  name=$(basename "$deb")
  name=${name%%_*}
  [ "$(field "$deb" Package)" = "$name" ] || fail "Package is $(field "$deb" Package), not $name"
  [ "$(field "$deb" Version)" = "$version-1" ] || fail "$name: Version is $(field "$deb" Version), not $version-1"
  [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$name: Architecture is $(field "$deb" Architecture)"
  for key in Maintainer Section Priority Homepage Description; do
    [ -n "$(field "$deb" $key)" ] || fail "$name: the control file has no $key"
  done
done
[ "$(field "$sum_deb" Description | head -n1)" != "$(field "$window_deb" Description | head -n1)" ] ||
  fail "both packages have the same synopsis"
# The window's libraries come from dpkg-shlibdeps, the platform plug-ins and
# vellomar-sum by hand; vellomar-sum, linked statically, needs nothing, and
# nothing of Qt or of fonts comes with it.
depends=$(field "$window_deb" Depends)
for package in libc6 libqt6widgets6 qt6-qpa-plugins "vellomar-sum (= $version-1)"; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "vellomar's Depends lacks $package: $depends"
done
[[ "$(field "$window_deb" Recommends)" == *fonts-wine* ]] || fail "vellomar does not recommend fonts-wine"
[ "$(field "$sum_deb" Recommends)" = bash-completion ] ||
  fail "vellomar-sum does not recommend bash-completion: $(field "$sum_deb" Recommends)"
for key in Depends Recommends Suggests; do
  relation=$(field "$sum_deb" $key)
  ! grep -qiE 'qt|font|x11|xcb' <<<"$relation" || fail "vellomar-sum's $key names a desktop package: $relation"
done

echo "== lintian"
# lintian exits non-zero for errors and warnings only; its report is kept in
# full so that information tags show in the test's output too.
lintian --pedantic --display-info --show-overrides "$sum_deb" "$window_deb" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
! grep -qE '^[EW]: ' "$work/lintian" || fail "lintian reports errors or warnings"

sum_root="$work/sum-root"
root="$work/root"
dpkg-deb -x "$sum_deb" "$sum_root"
dpkg-deb -x "$window_deb" "$root"

# Exactly these files in each, so that nothing goes missing and nothing
# stray (a test program, a header) slips in.
files() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
files "$sum_root" >"$work/sum-files"
LC_ALL=C sort >"$work/sum-expected" <<'EOF'
usr/bin/vellomar-sum
usr/share/bash-completion/completions/vellomar-sum
usr/share/doc/vellomar-sum/changelog.Debian.gz
usr/share/doc/vellomar-sum/copyright
usr/share/lintian/overrides/vellomar-sum
usr/share/man/man1/vellomar-sum.1.gz
usr/share/zsh/vendor-completions/_vellomar-sum
EOF
diff -u "$work/sum-expected" "$work/sum-files" || fail "vellomar-sum's files differ from the expected ones (- expected, + packaged)"
files "$root" >"$work/files"
LC_ALL=C sort >"$work/expected" <<'EOF'
usr/bin/vellomar
usr/share/applications/org.vellomar.Vellomar.desktop
usr/share/doc/vellomar/changelog.Debian.gz
usr/share/doc/vellomar/copyright
usr/share/icons/hicolor/128x128/apps/org.vellomar.Vellomar.png
usr/share/icons/hicolor/256x256/apps/org.vellomar.Vellomar.png
usr/share/icons/hicolor/48x48/apps/org.vellomar.Vellomar.png
usr/share/icons/hicolor/scalable/apps/org.vellomar.Vellomar.svg
usr/share/lintian/overrides/vellomar
usr/share/man/man1/vellomar.1.gz
usr/share/metainfo/org.vellomar.Vellomar.metainfo.xml
usr/share/mime/packages/org.vellomar.Vellomar.xml
EOF
diff -u "$work/expected" "$work/files" || fail "vellomar's files differ from the expected ones (- expected, + packaged)"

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
for doc in "$sum_root/usr/share/doc/vellomar-sum" "$root/usr/share/doc/vellomar"; do
  zcat "$doc/changelog.Debian.gz" >"$work/changelog"
  changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
  [ "$changelog_version" = "$version-1" ] ||
    fail "packaging/changelog's newest entry is $changelog_version; add one for $version-1"
  head -n1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$doc/copyright is not machine-readable"
done
release=$(grep -oE -m1 '<release version="[^"]+"' "$metainfo" | cut -d'"' -f2)
[ "$release" = "$version" ] || fail "the metadata's newest release is $release, not $version"

# The unpacked program, as installed.
sum="$sum_root/usr/bin/vellomar-sum"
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
  [ "$page" = vellomar ] || file="$sum_root/usr/share/man/man1/$page.1.gz"
  gzip -t "$file" || fail "$page.1.gz is not a gzip file"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $page(1): $warnings"
  zcat "$file" >"$work/$page.1"
  grep -q "^\.TH .*$version" "$work/$page.1" || fail "$page(1) does not carry version $version"
done
grep -qF -- '\-\-start' "$work/vellomar-sum.1" || fail "vellomar-sum(1) does not describe --start"

# Completions where bash-completion and zsh look for them.
grep -q '^complete -F _vellomar_sum vellomar-sum$' "$sum_root/usr/share/bash-completion/completions/vellomar-sum" ||
  fail "the bash completion does not register itself for vellomar-sum"
[ "$(head -n1 "$sum_root/usr/share/zsh/vendor-completions/_vellomar-sum")" = '#compdef vellomar-sum' ] ||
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

# Installed with dpkg into an empty root of their own: vellomar-sum needs
# nothing there, and runs from it; the window is refused without it, and
# once it is there asks only for the system's libraries.
new_root() {
  rm -rf "$1"
  mkdir -p "$1/var/lib/dpkg/info" "$1/var/lib/dpkg/updates" "$1/var/lib/dpkg/triggers"
  : >"$1/var/lib/dpkg/status"
}
install_into() { dpkg --root="$1" --log=/dev/null --force-not-root -i "$2" >"$work/dpkg.log" 2>&1; }
throwaway="$work/throwaway"
new_root "$throwaway"
! install_into "$throwaway" "$window_deb" || fail "vellomar installed without vellomar-sum"
grep -q 'vellomar depends on vellomar-sum' "$work/dpkg.log" || fail "dpkg did not ask for vellomar-sum: $(cat "$work/dpkg.log")"
new_root "$throwaway"
install_into "$throwaway" "$sum_deb" || fail "vellomar-sum did not install alone: $(cat "$work/dpkg.log")"
[ "$(dpkg-query --admindir="$throwaway/var/lib/dpkg" -W -f='${Status}' vellomar-sum)" = "install ok installed" ] ||
  fail "vellomar-sum is not installed in the throwaway root"
"$throwaway/usr/bin/vellomar-sum" "$work/five.bin" >"$work/got-sum" || fail "the installed vellomar-sum failed"
diff -u "$work/expected-sum" "$work/got-sum" || fail "the installed vellomar-sum printed other lines"
install_into "$throwaway" "$window_deb" || :
! grep -q 'vellomar depends on vellomar-sum' "$work/dpkg.log" || fail "vellomar still wants vellomar-sum: $(cat "$work/dpkg.log")"
[ -x "$throwaway/usr/bin/vellomar" ] || fail "vellomar was not unpacked into the throwaway root"

echo "PASS: $(basename "$sum_deb") and $(basename "$window_deb") build, validate, work unpacked and install"
