#!/usr/bin/env bash
# The missing-runtime dialog as a user meets it: the program started under Wine with the stand-in
# loader playing a missing runtime; its dialog is found on the X display, photographed, and closed
# with the Return key. The process must then end with status 1.
# Usage: dialog_keyboard_test.sh <exe> <folder of the stand-in loader> <screenshot file>
set -u
exe=$1
loader_dir=$2
shot=$3
if [ -z "${DISPLAY:-}" ]; then
  echo "needs an X display (scripts/services starts Xvfb)"
  exit 1
fi
export WINEPATH="$loader_dir" ZENTROVA_STAND_IN=missing WINEDEBUG="${WINEDEBUG:--all}"

wine "$exe" >/dev/null 2>&1 &
pid=$!
dialog=
for _ in $(seq 600); do
  dialog=$(xdotool search --all --pid "$pid" --name '^Error$' 2>/dev/null | head -1)
  [ -n "$dialog" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$dialog" ]; then
  echo "no dialog appeared"
  kill "$pid" 2>/dev/null
  exit 1
fi
sleep 0.5
import -window root "$shot" 2>/dev/null || echo "(no screenshot taken)"
# The key goes to the window that has the keyboard focus: give it to the dialog first, and try
# again should another window have taken it meanwhile.
for _ in 1 2 3; do
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key Return
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break 2
    sleep 0.1
  done
done
if kill -0 "$pid" 2>/dev/null; then
  echo "still running after Return"
  kill "$pid"
  exit 1
fi
wait "$pid"
status=$?
if [ "$status" -ne 1 ]; then
  echo "exit status $status, expected 1"
  exit 1
fi
echo "dialog closed with Return; exit status 1; screenshot: $shot"
