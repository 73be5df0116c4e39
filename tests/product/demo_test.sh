#!/usr/bin/env bash
# The demonstration as a newcomer meets it: scripts/demo with the product built for "localhost";
# the receipt button, pressed from the keyboard, prints the sample receipt as ESC/POS bytes in
# code page 437 into the default queue; the window's close request ends the demonstration with
# status 0, and afterwards its CA is no longer trusted and its print server is gone.
#
#   demo_test.sh DEMO PROGRAM WORK_DIR
#
# Needs root and an X display, like the demonstration itself (which takes
# /tmp/zentrova-443.lock). Every wait is bounded.
set -uo pipefail
demo=${1:?usage: demo_test.sh DEMO PROGRAM WORK_DIR}
program=${2:?usage: demo_test.sh DEMO PROGRAM WORK_DIR}
work=${3:?usage: demo_test.sh DEMO PROGRAM WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/test_ca.sh"

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/demo.out" ] && sed 's/^/  demo: /' "$work/demo.out" >&2
  exit 1
}
wait_for() {
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    "${@:2}" && return 0
    sleep 0.1
  done
  return 1
}

[ "$work" != / ] || fail "WORK_DIR must not be /"
[ -n "${DISPLAY:-}" ] || fail "DISPLAY is not set (scripts/services starts Xvfb)"
demo_pid=
wm_pid=
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null && wait "$demo_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"

# A window manager carries out the close request.
if ! wmctrl -m >/dev/null 2>&1; then
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  wait_for 5 wmctrl -m >/dev/null 2>&1 || fail "the window manager did not start"
fi

bash "$demo" "$program" "$work/run" >"$work/demo.out" 2>&1 &
demo_pid=$!
# The demonstration may first wait for the lock and its CA.
window() {
  kill -0 "$demo_pid" 2>/dev/null || fail "the demonstration ended early"
  wid=$(xdotool search --all --onlyvisible --name '^Zentrova$' 2>/dev/null | head -1)
  [ -n "$wid" ]
}
wait_for 240 window || fail "no window titled Zentrova appeared"
grep -q "close the window" "$work/demo.out" || fail "the demonstration did not say how to end it"
test_ca_trusted "$work/run/tls/ca.crt" || fail "the demonstration's CA is not trusted while it runs"

# The printer list is filled in before the button is enabled; Tab reaches the list, then the
# button.
capture="$work/run/cups/capture"
printed() { compgen -G "$capture/caja-1-*.title" >/dev/null; }
for _ in 1 2 3 4 5 6 7 8 9 10; do
  sleep 1
  xdotool windowactivate --sync "$wid" key --clearmodifiers Tab Tab Return 2>/dev/null
  wait_for 3 printed && break
done
printed || fail "no job reached the default queue caja-1"
told() { grep -q "printed: $capture/caja-1-" "$work/demo.out"; }
wait_for 5 told ||
  fail "the demonstration did not say where the printed bytes are"

python3 - "$capture"/caja-1-*.data <<'EOF' || fail "the receipt's bytes are wrong"
import sys
data = open(sys.argv[1], "rb").read()
cp437 = lambda text: text.encode("cp437")
expected_start = b"\x1b@\x1bt\x00\x1ba\x01\x1bE\x01" + cp437("Panadería San Martín") + b"\n"
checks = [
    ("starts with reset, code page 437, the centred bold shop name", data.startswith(expected_start)),
    ("an item in code page 437", cp437("2 x Café con leche") in data),
    ("the total in double height", b"\x1d!\x01\x1bE\x01TOTAL" in data and b"$84.00\n" in data),
    ("the closing line", cp437("¡Gracias por su compra!") + b"\n" in data),
    ("ends with a feed and a cut", data.endswith(b"\x1bd\x04\x1dVB\x00")),
    ("no UTF-8", "é".encode() not in data),
]
failed = [name for name, ok in checks if not ok]
for name in failed:
    print("receipt: " + name + " not found in " + data.hex(), file=sys.stderr)
sys.exit(1 if failed else 0)
EOF

wmctrl -i -c "$wid" || fail "wmctrl could not ask the window to close"
ended() { ! kill -0 "$demo_pid" 2>/dev/null; }
wait_for 180 ended || fail "the demonstration did not end after its window closed"
wait "$demo_pid"
status=$?
demo_pid=
[ "$status" -eq 0 ] || fail "the demonstration ended with status $status"
! test_ca_trusted "$work/run/tls/ca.crt" || fail "the demonstration's CA is still trusted"
! test_ca_left_over zentrova-demo || fail "the demonstration's CA is still in the store"
[ ! -e "$work/run/cups/pid" ] || fail "the print server was not stopped"
[ -z "$(ls "$work/run/tls/"*.key 2>/dev/null)" ] || fail "private keys were left behind"
echo "PASS: the demonstration printed the sample receipt into caja-1 and left nothing trusted"
