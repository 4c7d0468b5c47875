#!/usr/bin/env bash
# The whole program in a real X server, driven as a user's hands would: start
# vellomar, press Open File, type a path into the open-file dialog, Enter,
# press Calculate, then copy the result box's text to the clipboard and
# compare it with the two expected lines. Starts and stops its own Xvfb.
#
# Usage: WindowEndToEnd.sh PATH/TO/vellomar [SCREENSHOT.png]
# With a second argument it also saves a picture of the window after the
# Calculate (needs ImageMagick's import).
set -euo pipefail

app=$(realpath "$1")
screenshot=${2:+$(realpath "$2")}

for tool in Xvfb xdotool xclip xprop; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  set +e
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$work/app.log" ]; then echo "--- vellomar's output:" >&2; cat "$work/app.log" >&2; fi
  exit 1
}

# Waits for a visible window whose title is exactly $1 and prints its id.
window_named() {
  local id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1) || true
  [ -n "$id" ] || fail "no window titled \"$1\" appeared"
  echo "$id"
}

# Whether property $2 of window $1 has a line matching $3 (grep -x when $4 is
# "exact"). Read into a file first: grep -q quitting early on a pipe would
# kill a long xprop with SIGPIPE, which pipefail counts as a failure.
property_matches() {
  xprop -id "$1" "$2" >"$work/property" 2>/dev/null || return 1
  if [ "${4:-}" = exact ]; then grep -qx -- "$3" "$work/property"; else grep -q -- "$3" "$work/property"; fi
}

# Clicks at x,y inside window $1.
click_in() {
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.2
  xdotool click 1
}

# Sixteen bytes 01 to 10: read and added as bytes they sum to 88.
printf '\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10' >"$work/fixture.bin"
printf 'Start from [00000000]=01 to [0000000F]=10\n88\n' >"$work/expected"

# An X server of our own on a free display; it writes the display's number
# to descriptor 3 once it accepts connections.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

# A bare session: no desktop, so Qt shows its own open-file dialog, and
# folders of our own, so that nothing of the user's is read or written.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY SESSION_MANAGER
export QT_QPA_PLATFORM=xcb
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

cd "$work"
"$app" >"$work/app.log" 2>&1 &
app_pid=$!

window=$(window_named Checksum)
# The title the window manager sees is the bare caption, nothing appended.
property_matches "$window" _NET_WM_NAME '_NET_WM_NAME(UTF8_STRING) = "Checksum"' exact ||
  fail "title is not exactly Checksum: $(xprop -id "$window" _NET_WM_NAME)"
# Our icon reached the window (through Qt's SVG plug-in), soon after it
# was mapped.
for _ in $(seq 50); do
  property_matches "$window" _NET_WM_ICON 'Icon (' && break
  sleep 0.1
done
property_matches "$window" _NET_WM_ICON 'Icon (' || fail "the window has no icon"

# Open File (Button1 at 8,16, 81 x 33).
click_in "$window" 48 32
dialog=$(window_named Open)
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool type --delay 20 "$work/fixture.bin"
sleep 0.3
xdotool key Return
window_named 'fixture\.bin' >/dev/null
property_matches "$window" _NET_WM_NAME '_NET_WM_NAME(UTF8_STRING) = "fixture.bin"' exact ||
  fail "title is not exactly fixture.bin: $(xprop -id "$window" _NET_WM_NAME)"

# Calculate (Button2 at 8,64, 81 x 33).
click_in "$window" 48 80
sleep 0.5
if [ -n "$screenshot" ]; then
  import -window "$window" "$screenshot" || fail "could not save the screenshot"
fi

# Into the result box (Memo1 at 128,135, 440 x 138), select all, copy.
click_in "$window" 348 204
xdotool windowfocus --sync "$window"
: >"$work/copied"
for _ in $(seq 20); do
  xdotool key ctrl+a ctrl+c
  sleep 0.3
  xclip -o -selection clipboard >"$work/copied" 2>/dev/null || true
  cmp -s "$work/copied" "$work/expected" && break
done
if ! cmp -s "$work/copied" "$work/expected"; then
  echo "expected:" >&2; cat "$work/expected" >&2
  echo "copied from the result box:" >&2; cat "$work/copied" >&2
  fail "the result box does not hold the two expected lines"
fi
kill -0 "$app_pid" 2>/dev/null || fail "vellomar is no longer running"
echo "PASS: Open File through the dialog, Calculate, and the result box's two lines"
