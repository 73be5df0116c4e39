#!/usr/bin/env bash
# The product as a user meets it: zentrova opens one maximized window titled "Zentrova"; a close
# request from the window manager ends it with status 0 and nothing on the standard error stream.
# Runs under the X display of the tests (scripts/services) with a window manager of its own.
set -uo pipefail
program=${1:?usage: product_test.sh path/to/zentrova}
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "DISPLAY is not set"
command -v xdotool >/dev/null && command -v wmctrl >/dev/null && command -v xprop >/dev/null ||
  fail "xdotool, wmctrl and xprop are needed"

work=$(mktemp -d /tmp/zentrova-product-XXXXXX)
wm_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A window manager carries out the maximized start state and the close request.
if ! wmctrl -m >/dev/null 2>&1; then
  command -v openbox >/dev/null || fail "no window manager is running and openbox is not installed"
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 50); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
  wmctrl -m >/dev/null 2>&1 || fail "the window manager did not start"
fi

# Only loopback: in a network namespace of its own the vendor's host cannot be reached.
run=("$program")
if unshare --net true 2>/dev/null; then run=(unshare --net "$program"); fi
# Browsing data goes to a folder of the test's own.
XDG_DATA_HOME="$work/data" "${run[@]}" >"$work/stdout" 2>"$work/stderr" &
app_pid=$!

wid=
for _ in $(seq 300); do
  wid=$(xdotool search --onlyvisible --name '^Zentrova$' 2>/dev/null | head -1)
  [ -n "$wid" ] && break
  kill -0 "$app_pid" 2>/dev/null ||
    fail "zentrova ended before showing its window: $(cat "$work/stderr")"
  sleep 0.1
done
[ -n "$wid" ] || fail "no window titled Zentrova appeared"

# The window manager may take a moment to apply the start state.
maximized() { [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_MAXIMIZED_HORZ* ]]; }
state=
for _ in $(seq 50); do
  state=$(xprop -id "$wid" _NET_WM_STATE 2>/dev/null)
  maximized && break
  sleep 0.1
done
maximized || fail "the window is not maximized: $state"
title=$(xprop -id "$wid" _NET_WM_NAME 2>/dev/null)
[[ $title == *'"Zentrova"'* ]] || fail "unexpected title: $title"

# Restored, the inner area is 1280 x 800; it may not shrink below 1024 x 640, and has no maximum.
hints=$(xprop -id "$wid" WM_NORMAL_HINTS 2>/dev/null)
[[ $hints == *"minimum size: 1024 by 640"* ]] || fail "no minimum size of 1024 x 640: $hints"
[[ $hints != *"maximum size"* ]] || fail "a maximum size is set: $hints"
wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz || fail "wmctrl could not restore"
size=
for _ in $(seq 50); do
  size=$(xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/.*Geometry: //p')
  [ "$size" = "1280x800" ] && break
  sleep 0.1
done
[ "$size" = "1280x800" ] || fail "restored size is $size, not 1280x800"

# The window manager's close request (as the title bar's close button).
wmctrl -i -c "$wid" || fail "wmctrl could not ask the window to close"
status=
for _ in $(seq 100); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    wait "$app_pid"
    status=$?
    app_pid=
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "zentrova did not end after the close request"
[ "$status" -eq 0 ] || fail "exit status $status (stderr: $(cat "$work/stderr"))"
[ ! -s "$work/stderr" ] || fail "the standard error stream is not empty: $(cat "$work/stderr")"
echo "PASS: window \"Zentrova\" $wid opened maximized, restored to 1280x800 (minimum 1024x640);"
echo "      closed by the window manager with status 0 and an empty standard error stream"
