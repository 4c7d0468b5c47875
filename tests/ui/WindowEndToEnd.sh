#!/usr/bin/env bash
# The whole program in a real X server, driven as a user's hands would: start
# vellomar, press Open File, type a path into the open-file dialog, Enter,
# press Calculate, then copy the result box's text to the clipboard and
# compare it with the two expected lines; choose Big-Endian from the menu
# and read the new lines back. Then start it again as `vellomar FILE` on a
# sparse 12 GiB file (no disk used) and sum it whole: the length field holds
# its nine-digit size as opened, and Calculate takes it. Every click on a control goes to its designed
# place, measured from the top-left of the client area below the menu bar,
# so the controls are checked to be there. Starts and stops its own Xvfb.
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

# Every wait below polls for the thing it waits for, against one deadline
# for the whole run that stays inside ctest's limit (240 s): on a loaded
# machine any step may be slow, and none fails for want of a fixed, short
# allowance or goes on unbounded. Nothing is assumed to have happened after
# a pause.
deadline=$((SECONDS + 220))

# Runs "$@" every 0.1 s until it succeeds; fails, naming $what, at the
# deadline or as soon as a program it needs has gone.
wait_for() {
  local what=$1
  shift
  until "$@"; do
    if [ -n "$xvfb_pid" ] && ! kill -0 "$xvfb_pid" 2>/dev/null; then fail "Xvfb exited: $(cat "$work/xvfb.log")"; fi
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then fail "vellomar exited while waiting for $what"; fi
    ((SECONDS < deadline)) || fail "gave up waiting for $what"
    sleep 0.1
  done
}

# Whether a window whose title is exactly $1 is visible; its id goes into
# the file window-id.
window_visible() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 >"$work/window-id"
  [ -s "$work/window-id" ]
}

# Waits for a visible window whose title is exactly $1 and prints its id.
window_named() {
  wait_for "a window titled \"$1\"" window_visible "$1"
  cat "$work/window-id"
}

# Gives window $1 the keyboard focus; succeeds once it has it.
focus_on() {
  xdotool windowfocus "$1" 2>/dev/null
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

# The clipboard's text into $1 (empty when there is none). Bounded: the
# owner may be slow to answer.
clipboard_into() {
  timeout 10 xclip -o -selection clipboard >"$1" 2>/dev/null || : >"$1"
}

# Selects all of the focused text field and copies it; succeeds when the
# clipboard then holds exactly the file $1.
copied_matches() {
  xdotool key ctrl+a ctrl+c
  clipboard_into "$work/copied"
  cmp -s "$work/copied" "$1"
}

# Whether property $2 of window $1 has a line matching $3 (grep -x when $4 is
# "exact"). Read into a file first: grep -q quitting early on a pipe would
# kill a long xprop with SIGPIPE, which pipefail counts as a failure.
property_matches() {
  xprop -id "$1" "$2" >"$work/property" 2>/dev/null || return 1
  if [ "${4:-}" = exact ]; then grep -qx -- "$3" "$work/property"; else grep -q -- "$3" "$work/property"; fi
}

# Clicks at x,y inside window $1. One xdotool command, so the X server takes
# the move before the click. (No --sync: it waits 15 s when the pointer is
# already there.)
click_in() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The designed client area (576 x 285) starts this far down in the window:
# below the menu bar. Set once the window's size is known.
top=

# Clicks at x,y of the designed client area of window $1.
click_designed() {
  click_in "$1" "$2" $(($3 + top))
}

# The size of window $1 as "WIDTH HEIGHT".
window_size() {
  xdotool getwindowgeometry --shell "$1" >"$work/geometry" 2>/dev/null || return 1
  echo "$(sed -n 's/^WIDTH=//p' "$work/geometry") $(sed -n 's/^HEIGHT=//p' "$work/geometry")"
}

# Whether window $1 is 576 wide and taller than the client area: the menu
# bar's height goes into $top.
sized_as_designed() {
  local size
  size=$(window_size "$1") || return 1
  set -- $size
  [ "$1" = 576 ] && [ "$2" -gt 285 ] || return 1
  top=$(($2 - 285))
}

# Whether window $1 has grown below the client area (the status line).
grown_by_status_line() {
  local size
  size=$(window_size "$1") || return 1
  set -- $size
  [ "$1" = 576 ] && [ "$2" -gt $((top + 285)) ]
}

# Clicks into the field at x,y of the client area (an edit box) and copies
# it; succeeds when it holds the text $2.
field_holds() {
  printf '%s' "$4" >"$work/field"
  focus_on "$1" || return 1
  click_designed "$1" "$2" "$3"
  copied_matches "$work/field"
}

# Into the result box (Memo1 at 128,135, 440 x 138), select all, copy;
# succeeds when it holds the file $2.
result_is() {
  focus_on "$1" || return 1
  click_designed "$1" 348 204
  copied_matches "$2"
}

# Sixteen bytes 01 to 10: read and added as bytes they sum to 88.
printf '\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10' >"$work/fixture.bin"
printf 'Start from [00000000]=01 to [0000000F]=10\n88\n' >"$work/expected"

# An X server of our own on a free display; it writes the display's number
# to descriptor 3 once it accepts connections.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for "Xvfb to take connections" test -s "$work/display"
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
# 576 wide, and exactly the menu bar taller than the client area: no status
# line at start.
wait_for "the window's designed size" sized_as_designed "$window"
echo "menu bar: $top pixels; client area from 0,$top"
# The title the window manager sees is the bare caption, nothing appended.
property_matches "$window" _NET_WM_NAME '_NET_WM_NAME(UTF8_STRING) = "Checksum"' exact ||
  fail "title is not exactly Checksum: $(xprop -id "$window" _NET_WM_NAME)"
# Our icon reached the window (through Qt's SVG plug-in), soon after it
# was mapped.
wait_for "the window's icon" property_matches "$window" _NET_WM_ICON 'Icon ('

# Open File (Button1 at 8,16, 81 x 33). Not clicked twice: the dialog opens
# over the window, where a second click would land in it.
click_designed "$window" 48 32
dialog=$(window_named Open)
wait_for "the Open dialog to take the focus" focus_on "$dialog"
# Typed into the name field, then read back through the clipboard, and typed
# again over the whole field (Ctrl+A) until it holds the path: keys are
# never assumed to have arrived.
printf '%s' "$work/fixture.bin" >"$work/typed"
type_path() {
  xdotool key ctrl+a
  xdotool type --delay 20 "$work/fixture.bin"
  copied_matches "$work/typed"
}
wait_for "the path to stand in the dialog's name field" type_path
xdotool key Return
window_named 'fixture\.bin' >/dev/null
property_matches "$window" _NET_WM_NAME '_NET_WM_NAME(UTF8_STRING) = "fixture.bin"' exact ||
  fail "title is not exactly fixture.bin: $(xprop -id "$window" _NET_WM_NAME)"

# The fields hold what Open File put there: Edit1 (GroupBox1 at 128,8, the
# field at 96,14 in it, 73 x 21) the start, Edit2 (at 96,68) the size.
wait_for "Edit1 to hold 0" field_holds "$window" 260 32 0
wait_for "Edit2 to hold the size" field_holds "$window" 260 86 00000010

# Calculate (Button2 at 8,64, 81 x 33).
click_designed "$window" 48 80

# The result box holds the two lines once the Calculate is done (it reads
# "Result" until then).
if ! (wait_for "the result box to hold the two expected lines" result_is "$window" "$work/expected"); then
  echo "expected:" >&2; cat "$work/expected" >&2
  echo "copied from the result box:" >&2; cat "$work/copied" >&2
  exit 1
fi
kill -0 "$app_pid" 2>/dev/null || fail "vellomar is no longer running"

if [ -n "$screenshot" ]; then
  # Calculate again, for the picture: the lines as they are just after a
  # Calculate, with no selection in the box. The pause only lets the window
  # repaint before the picture; no check depends on it.
  click_designed "$window" 48 80
  sleep 0.5
  import -window "$window" "$screenshot" || fail "could not save the screenshot"
fi
# Read AS 2 Bytes (RadioButton4: GroupBox2 at 351,8, the button at 16,55 in
# it, 65 x 25; its circle at the left), Calculate: little-endian units.
printf 'Start from [00000000]=0201 to [0000000E]=100F\n40\n' >"$work/little"
click_designed "$window" 375 75
click_designed "$window" 48 80
wait_for "the lines of 2-byte little-endian units" result_is "$window" "$work/little"

# Options > Byte Order > Big-Endian, by keyboard from the open File menu
# (the menu bar's first title, at its left end): Right to Edit, Right to
# Options (its first item, Byte Order, selected), Right into Byte Order
# (Little-Endian selected), Down to Big-Endian, Enter.
focus_on "$window" || wait_for "the window to take the focus" focus_on "$window"
click_in "$window" 12 $((top / 2))
xdotool key Right Right Right Down Return
# The status line appears below the client area, which stays where it was.
wait_for "the status line below the client area" grown_by_status_line "$window"
click_designed "$window" 48 80
printf 'Start from [00000000]=0102 to [0000000E]=F10\n48\n' >"$work/big"
if ! (wait_for "the lines of 2-byte big-endian units" result_is "$window" "$work/big"); then
  echo "copied from the result box:" >&2; cat "$work/copied" >&2
  exit 1
fi
kill -0 "$app_pid" 2>/dev/null || fail "vellomar is no longer running"

# `vellomar FILE` on 12 GiB, past what 32 bits hold: no dialog, the title
# and the fields as Open File sets them, and the whole file summed.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || :
app_pid=
truncate -s 12G "$work/large.img"
"$app" "$work/large.img" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(window_named 'large\.img')
wait_for "the window's designed size" sized_as_designed "$window"
wait_for "Edit2 to hold the 12 GiB size" field_holds "$window" 260 86 300000000
click_designed "$window" 48 80
# The progress dialog (titled Vellomar) shows while 12 GiB are read; no
# click goes to the window until it has gone, so that none lands on its
# Cancel.
wait_for "the progress dialog" window_visible Vellomar
no_window_visible() { ! window_visible "$1"; }
wait_for "the calculation to end" no_window_visible Vellomar
printf 'Start from [00000000]=00 to [2FFFFFFFF]=00\n00\n' >"$work/large"
if ! (wait_for "the lines of the whole 12 GiB file" result_is "$window" "$work/large"); then
  echo "copied from the result box:" >&2; cat "$work/copied" >&2
  exit 1
fi

echo "PASS: Open File through the dialog, the fields, Calculate, Read AS, Options > Byte Order > Big-Endian, each control where the design puts it below the menu bar; vellomar FILE summing a 12 GiB file whole"
