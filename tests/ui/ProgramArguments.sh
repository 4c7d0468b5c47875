#!/usr/bin/env bash
# vellomar's --help and --version where no display can be had: they answer
# and exit 0 before Qt looks for one (none is set here, and the xcb platform
# would fail to find one).
#
# Without either, the window says that it needs a display and exits 1
# rather than abort, and so does scripts/start before it builds anything.
#
# Usage: ProgramArguments.sh PATH/TO/vellomar [PATH/TO/scripts/start]
set -euo pipefail

app=$1
start=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# No display of any kind.
run() { # EXPECTED-STATUS ARGS...: runs vellomar; its output in out and err
  local expected=$1 status=0
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$app" "$@" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = "$expected" ] || fail "vellomar $* exited $status, not $expected: $(cat "$work/err")"
}

for option in --help -h; do
  run 0 "$option"
  head -n1 "$work/out" | grep -qx 'Usage: vellomar \[FILE\]' || fail "$option: $(cat "$work/out")"
  grep -q -- '--version' "$work/out" || fail "$option does not name --version"
  [ ! -s "$work/err" ] || fail "$option wrote to standard error: $(cat "$work/err")"
done
# --help wins wherever it stands among the options, as long as it is one.
run 0 some.bin --help

for option in --version -V; do
  run 0 "$option"
  head -n1 "$work/out" | grep -qE '^vellomar \(Vellomar\) [0-9]+\.[0-9]+' || fail "$option: $(cat "$work/out")"
done

# The window itself: a message and status 1, not an abort.
run 1
grep -q 'needs a display' "$work/err" || fail "no display: $(cat "$work/err")"
run 1 some.bin
if [ -n "$start" ]; then
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash "$start" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 1 ] || fail "scripts/start exited $status, not 1: $(cat "$work/err")"
  grep -q 'needs a display' "$work/err" || fail "scripts/start: $(cat "$work/err")"
fi

echo "PASS: --help and --version without a display, and the window's refusal"
