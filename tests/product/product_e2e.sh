#!/usr/bin/env bash
# The product end to end, as a user meets it: zentrova built for the vendor host "localhost"
# opens https://localhost/, served on 127.0.0.1:443 by a fixture. Started once before the
# fixture's test CA is in the system's trust store, it must refuse the certificate; started again
# once it is, the fixture's page lists the printers and prints through a private cupsd, its
# outcomes come back to the fixture, the jobs are read back, and the window is looked at and
# closed.
#
#   product_e2e.sh PROGRAM WORK_DIR CUPS_FIXTURE
#
# Needs root (port 443, the system trust store) and an X display (scripts/services). Every wait
# is bounded, and whatever it started or installed is undone on every way out.
set -uo pipefail
program=${1:?usage: product_e2e.sh PROGRAM WORK_DIR CUPS_FIXTURE}
work=${2:?usage: product_e2e.sh PROGRAM WORK_DIR CUPS_FIXTURE}
cups_fixture=${3:?usage: product_e2e.sh PROGRAM WORK_DIR CUPS_FIXTURE}
here=$(cd "$(dirname "$0")" && pwd)
fixture=("/usr/bin/python3" "$here/vendor_fixture.py")
# The page prints once on the named queue, once on the default; they must differ.
queues=(zentrova-a zentrova-b)
named_queue=zentrova-a
default_queue=zentrova-b

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "-- $*"; }

# Polls COMMAND every 0.1 s for at most SECONDS; true once it succeeds.
wait_for() {
  local seconds=$1
  shift
  local i
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

[ "$work" != / ] || fail "WORK_DIR must not be /"
[ "$(id -u)" -eq 0 ] || fail "needs root: the fixture takes port 443 and trusts its CA system-wide"
[ -n "${DISPLAY:-}" ] || fail "DISPLAY is not set (scripts/services starts Xvfb)"
[ -x "$program" ] || fail "no program at $program"
for tool in openssl update-ca-certificates xdotool xprop wmctrl import lpstat; do
  command -v "$tool" >/dev/null || fail "$tool is needed (scripts/setup installs it)"
done

# The test CA and its place in the system's trust store.
source "$here/test_ca.sh"
ca_name=zentrova-e2e
export TEST_CA_LOG="$work/trust.log"

app_pid=
server_pid=
wm_pid=
ca_installed=
cleanup() {
  local status=$?
  # Once begun, the clean-up runs to its end.
  trap '' INT TERM
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  bash "$cups_fixture" stop "$work/cups" >/dev/null 2>&1
  if [ -n "$ca_installed" ]; then
    test_ca_untrust "$ca_name" ||
      echo "cleanup: update-ca-certificates failed: $(cat "$TEST_CA_LOG")" >&2
  fi
  rm -f "$work"/tls/*.key
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

rm -rf "$work"
mkdir -p "$work"/{tls,home,data,cache,config}
log="$work/product"
screenshot="$work/product-e2e.png"

if test_ca_left_over "$ca_name"; then
  test_ca_untrust "$ca_name" || fail "update-ca-certificates failed: $(cat "$TEST_CA_LOG")"
fi

step "test certificates (a CA, and a server certificate for localhost signed by it)"
test_ca_make "$work/tls" || fail "openssl: $(cat "$TEST_CA_LOG")"

step "vendor fixture on https://localhost/ (127.0.0.1:443)"
"${fixture[@]}" serve --cert "$work/tls/server.crt" --key "$work/tls/server.key" \
  --page "$here/vendor/index.html" --result "$work/result.json" --ready "$work/server.ready" \
  --port 443 --limit 300 >"$work/server.log" 2>&1 &
server_pid=$!
wait_for 10 test -f "$work/server.ready" ||
  fail "the vendor fixture did not start: $(cat "$work/server.log")"
requests="$work/vendor-requests.log"
touch "$requests"

step "private cupsd: queues ${queues[*]}, default $default_queue"
cups_server=$(bash "$cups_fixture" start "$work/cups") || fail "the CUPS fixture did not start"
bash "$cups_fixture" queues "$work/cups" -d "$default_queue" "${queues[@]}" ||
  fail "the CUPS fixture could not make the queues"

# A window manager carries out the maximized start state and the close request.
if ! wmctrl -m >/dev/null 2>&1; then
  command -v openbox >/dev/null || fail "no window manager is running and openbox is not installed"
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  wait_for 5 wmctrl -m >/dev/null 2>&1 || fail "the window manager did not start"
fi

# Started as a user would, with a home of its own: no printer preference or browsing data of the
# caller's, and only our print server. Sets app_pid and, once its window shows, wid.
start_app() {
  log="$work/product-$1"
  env -u LPDEST -u PRINTER CUPS_SERVER="$cups_server" HOME="$work/home" \
    XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" \
    "$program" >"$log.stdout" 2>"$log.stderr" &
  app_pid=$!
  wid=
  wait_for 30 window_of_app || fail "no window titled Zentrova appeared"
}
window_of_app() {
  kill -0 "$app_pid" 2>/dev/null || fail "zentrova ended early: $(cat "$log.stderr")"
  wid=$(xdotool search --all --onlyvisible --pid "$app_pid" --name '^Zentrova$' 2>/dev/null |
    head -1)
  [ -n "$wid" ]
}
# The window manager's close request, as the title bar's close button; gives the exit status.
close_app() {
  wmctrl -i -c "$wid" || fail "wmctrl could not ask the window to close"
  wait_for 15 ended || fail "zentrova did not end after the close request"
  wait "$app_pid"
  app_status=$?
  app_pid=
}
ended() { ! kill -0 "$app_pid" 2>/dev/null; }

step "before the CA is trusted: the product must refuse the vendor's certificate"
start_app untrusted
refused() { grep -q 'tls handshake failed' "$requests"; }
wait_for 30 refused || fail "zentrova made no TLS handshake with the fixture: $(cat "$requests")"
! grep -q '"GET ' "$requests" || fail "zentrova loaded a page over an untrusted certificate"
close_app
[ "$app_status" -eq 0 ] || fail "exit status $app_status (stderr: $(cat "$log.stderr"))"
: >"$requests"

step "trusting the test CA system-wide (as $ca_name)"
ca_installed=1
test_ca_trust "$ca_name" "$work/tls/ca.crt" ||
  fail "update-ca-certificates failed: $(cat "$TEST_CA_LOG")"
test_ca_trusted "$work/tls/ca.crt" || fail "the test CA is not in the system's bundle"

step "the product with the CA trusted; waiting for the page's outcomes (at most 60 s)"
start_app trusted
page_done() {
  kill -0 "$app_pid" 2>/dev/null || fail "zentrova ended while the page ran: $(cat "$log.stderr")"
  [ -f "$work/result.json" ]
}
if ! wait_for 60 page_done; then
  grep -q '"GET / ' "$requests" ||
    fail "the page was never loaded (was the certificate refused?): $(cat "$requests")"
  fail "the page was loaded but posted no outcomes; requests: $(cat "$requests")"
fi
echo "page outcomes: $(cat "$work/result.json")"
"${fixture[@]}" check-result "$work/result.json" --queues "${queues[@]}" ||
  fail "the page's outcomes are wrong"

step "captured jobs"
two_jobs() { [ "$(find "$work/cups/capture" -name '*.title' | wc -l)" -ge 2 ]; }
wait_for 30 two_jobs || fail "the print server did not receive two jobs"
idle() { [ -z "$(CUPS_SERVER="$cups_server" HOME="$work/cups/home" lpstat -o 2>/dev/null)" ]; }
wait_for 30 idle || fail "jobs are still queued"
"${fixture[@]}" check-jobs "$work/cups/capture" "$named_queue" "$default_queue" ||
  fail "the captured jobs are wrong"

step "the window"
# Painted by now (the outcomes are shown before they are posted), so the picture shows them.
sleep 1
import -display "$DISPLAY" -window root "$screenshot" || fail "import could not take the screenshot"
echo "screenshot: $screenshot"
maximized() {
  state=$(xprop -id "$wid" _NET_WM_STATE 2>/dev/null)
  [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}
state=
wait_for 5 maximized || fail "the window is not maximized: $state"
title=$(xprop -id "$wid" _NET_WM_NAME 2>/dev/null)
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Zentrova"' ] || fail "unexpected title: $title"

step "closing through the window manager"
close_app
[ "$app_status" -eq 0 ] || fail "exit status $app_status (stderr: $(cat "$log.stderr"))"
[ ! -s "$log.stderr" ] || fail "the standard error stream is not empty: $(cat "$log.stderr")"

echo "PASS: an untrusted certificate refused; with the CA trusted https://localhost/ loaded," \
  "impresoras, three imprimir_raw calls and a refused built-in answered as expected; jobs on" \
  "$named_queue and $default_queue hold bytes 0..255 titled Zentrova; window \"Zentrova\"" \
  "maximized; closed with status 0, stderr empty"
