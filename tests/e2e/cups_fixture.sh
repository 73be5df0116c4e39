#!/usr/bin/env bash
# A private CUPS server for the printing tests: its own configuration, state and spool under a
# folder of the build, listening only on a domain socket of its own, with a capture backend that
# keeps each job's bytes and title.
#
#   cups_fixture.sh start DIR            start the server (prints the CUPS_SERVER value)
#   cups_fixture.sh queues DIR [-d NAME] NAME...
#                                        make exactly these queues (capture backend), NAME the
#                                        default; without -d no default is set
#   cups_fixture.sh stop DIR             stop the server and remove its socket
#   cups_fixture.sh halt DIR             stop the server, keeping its queues, jobs and socket path
#   cups_fixture.sh resume DIR           start a halted server again on the same socket
#   cups_fixture.sh run DIR [-d NAME] NAME... -- COMMAND...
#                                        start, make the queues, run COMMAND with CUPS_SERVER
#                                        set, stop; exits with COMMAND's status
#
# Captured jobs land in DIR/capture as <queue>-<job>.data and <queue>-<job>.title; the .title
# file is written last, once the data is complete.
set -euo pipefail

die() { echo "cups_fixture: $*" >&2; exit 2; }

server_of() { cat "$1/server"; }

lp_env() {
  # Only our server, with no user or system preferences of the caller.
  env -u LPDEST -u PRINTER CUPS_SERVER="$(server_of "$1")" HOME="$1/home" "${@:2}"
}

# Our cupsd, and no other process that may have taken its number since.
is_running() {
  [ -f "$1/pid" ] || return 1
  local pid
  pid=$(cat "$1/pid")
  [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF "$1/conf/cupsd.conf"
}

start() {
  local dir=$1
  if is_running "$dir"; then server_of "$dir"; return; fi
  rm -rf "${dir:?}"/{conf,bin,state,cache,spool,log,capture}
  mkdir -p "$dir"/{conf,bin/backend,state,cache,spool,tmp,log,capture,home}
  # cupsd checks the modes of what it runs: root-owned, not writable by others. A backend of
  # mode 0700 is run as root, so it can write into the capture folder.
  chmod 755 "$dir" "$dir/bin" "$dir/bin/backend"
  chmod 1777 "$dir/tmp"
  for sub in daemon filter notifier monitor; do
    [ -e "/usr/lib/cups/$sub" ] && ln -s "/usr/lib/cups/$sub" "$dir/bin/$sub"
  done
  cat >"$dir/bin/backend/capture" <<'BACKEND'
#!/bin/sh
# capture:/folder — keeps each job's bytes and title. Without arguments: device discovery.
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Zentrova capture"'
  exit 0
fi
folder=${DEVICE_URI#capture:}
base="$folder/${PRINTER:-queue}-$1"
if [ $# -ge 6 ]; then cat "$6" >"$base.data.part"; else cat >"$base.data.part"; fi
mv "$base.data.part" "$base.data"
printf '%s' "$3" >"$base.title.part"
mv "$base.title.part" "$base.title"
exit 0
BACKEND
  chmod 0700 "$dir/bin/backend/capture"

  # The socket lives in a short folder of its own (socket paths are limited to ~100 bytes).
  local sockdir
  sockdir=$(mktemp -d /tmp/zentrova-cups.XXXXXX)
  chmod 755 "$sockdir"
  echo "$sockdir/cups.sock" >"$dir/server"

  cp /etc/cups/raw.types /etc/cups/raw.convs "$dir/conf/" 2>/dev/null || {
    echo 'application/octet-stream' >"$dir/conf/raw.types"
    printf 'application/octet-stream\tapplication/vnd.cups-raw\t0\t-\n' >"$dir/conf/raw.convs"
  }
  cat >"$dir/conf/cupsd.conf" <<EOF
LogLevel warn
Listen $sockdir/cups.sock
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
MaxJobs 0
PreserveJobHistory No
# Queues are saved at once, so that a server stopped and started again still has them.
DirtyCleanInterval 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
EOF
  cat >"$dir/conf/cups-files.conf" <<EOF
ServerRoot $dir/conf
ServerBin $dir/bin
DataDir /usr/share/cups
StateDir $dir/state
CacheDir $dir/cache
RequestRoot $dir/spool
TempDir $dir/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
FileDevice No
Sandboxing Relaxed
SystemGroup root
EOF
  launch "$dir"
}

# Runs cupsd on the configuration in DIR and waits until it answers.
launch() {
  local dir=$1
  cupsd -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" \
    >>"$dir/log/cupsd.out" 2>&1 </dev/null &
  echo $! >"$dir/pid"
  for _ in $(seq 100); do
    if lp_env "$dir" lpstat -r 2>/dev/null | grep -q 'is running'; then
      server_of "$dir"
      return
    fi
    is_running "$dir" || break
    sleep 0.1
  done
  cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
  stop "$dir"
  die "cupsd did not start"
}

queues() {
  local dir=$1
  shift
  local default=
  if [ "${1:-}" = "-d" ]; then default=$2; shift 2; fi
  local q
  for q in $(lp_env "$dir" lpstat -v 2>/dev/null | sed -n 's/^device for \([^:]*\):.*/\1/p'); do
    lp_env "$dir" lpadmin -x "$q"
  done
  for q in "$@"; do
    # A queue without a driver is a raw queue: the bytes reach the backend untouched.
    lp_env "$dir" lpadmin -p "$q" -E -v "capture:$dir/capture" 2>&1 |
      grep -v -i 'deprecated' >&2 || true
  done
  if [ -n "$default" ]; then lp_env "$dir" lpadmin -d "$default"; fi
}

halt() {
  local dir=$1
  if is_running "$dir"; then
    local pid
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do is_running "$dir" || break; sleep 0.1; done
    if is_running "$dir"; then kill -9 "$pid" 2>/dev/null || true; fi
  fi
  rm -f "$dir/pid"
}

resume() {
  local dir=$1
  [ -f "$dir/conf/cupsd.conf" ] && [ -f "$dir/server" ] || die "resume: no halted server in $dir"
  if is_running "$dir"; then server_of "$dir"; return; fi
  mkdir -p "$(dirname "$(server_of "$dir")")"
  launch "$dir"
}

stop() {
  local dir=$1
  halt "$dir"
  if [ -f "$dir/server" ]; then
    rm -rf "$(dirname "$(cat "$dir/server")")"
  fi
}

run() {
  local dir=$1
  shift
  local queue_args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do queue_args+=("$1"); shift; done
  [ "${1:-}" = "--" ] || die "run: missing -- before the command"
  shift
  start "$dir" >/dev/null
  fixture_dir=$dir
  trap 'stop "$fixture_dir"' EXIT
  queues "$dir" "${queue_args[@]}"
  local status=0
  env -u LPDEST -u PRINTER CUPS_SERVER="$(server_of "$dir")" \
    ZENTROVA_CUPS_DIR="$dir" "$@" || status=$?
  return $status
}

if [ $# -lt 2 ] || [ -z "$2" ]; then die "usage: $0 start|queues|stop|halt|resume|run DIR ..."; fi
command=$1
# One spelling of the folder for every command: the server is recognised by it.
target=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2
case "$command" in
  start | queues | stop | halt | resume | run) "$command" "$target" "$@" ;;
  *) die "unknown command $command" ;;
esac
