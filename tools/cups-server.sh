#!/usr/bin/env bash
# Starts or stops a throw-away CUPS scheduler of its own for the printing
# tests: it listens only on a socket in $CUPS_TEST_DIR and has two queues,
# "quiramor-pdf" (the PDF printer: every job becomes a PDF file in
# $CUPS_TEST_DIR/pdf) and "quiramor-raw" (a raw queue to a network printer
# on loopback, played by a small listener that keeps each job's bytes as
# they arrived in $CUPS_TEST_DIR/raw/job-N.out). "start" writes the settings
# to $CUPS_TEST_DIR/env (sourced by tools/test.sh); "stop" ends exactly the
# scheduler and the listener "start" started (by their recorded process
# ids) and removes what it made.
# Usage: tools/cups-server.sh start|stop
set -uo pipefail
dir=${CUPS_TEST_DIR:-/tmp/quiramor-cups}
# The PDF printer's program reads its settings from the system folder only,
# under the name of the queue's device; this file is ours and goes on stop.
pdfconf=/etc/cups/cups-pdf-quiramor-$(basename "$dir").conf
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo -n"

rawport=${CUPS_TEST_RAW_PORT:-19100}

stop() {
  local p
  for p in pid listener.pid; do
    if [ -f "$dir/$p" ]; then
      $SUDO start-stop-daemon --stop --quiet --oknodo --retry TERM/10/KILL/5 --pidfile "$dir/$p" >/dev/null 2>&1
    fi
  done
  $SUDO rm -f "$pdfconf"
  $SUDO rm -rf "$dir"
}

start() {
  stop
  if [ ! -x /usr/sbin/cupsd ] || [ ! -x /usr/lib/cups/backend/cups-pdf ] || ! command -v lpadmin >/dev/null; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
      cups cups-client printer-driver-cups-pdf >/dev/null || { echo "cups: could not install the scheduler"; return 1; }
  fi
  local ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  [ -f "$ppd" ] || { echo "cups: no PDF printer description at $ppd"; return 1; }
  $SUDO mkdir -p "$dir"/{etc/ppd,spool/tmp,cache,state,log,pdf,pdfspool,raw} || { echo "cups: cannot make $dir"; return 1; }
  $SUDO chmod 0755 "$dir" "$dir/etc"
  $SUDO chmod 0777 "$dir/pdf" "$dir/pdfspool" "$dir/spool/tmp"
  $SUDO tee "$dir/etc/cupsd.conf" >/dev/null <<CONF
Listen $dir/cups.sock
LogLevel ${CUPS_TEST_LOGLEVEL:-warn}
Browsing No
WebInterface No
DefaultAuthType None
MaxJobs 0
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  $SUDO tee "$dir/etc/cups-files.conf" >/dev/null <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
FileDevice Yes
Sandboxing Relaxed
CONF
  $SUDO tee "$pdfconf" >/dev/null <<CONF
Out $dir/pdf
AnonDirName $dir/pdf
Spool $dir/pdfspool
Label 1
UserUMask 0000
AnonUMask 0000
CONF
  # The dot-matrix printer: one file per connection, written when it closes.
  $SUDO start-stop-daemon --start --quiet --background --make-pidfile --pidfile "$dir/listener.pid" \
    --startas /usr/bin/python3 -- -c '
import socket, sys, os
out, port = sys.argv[1], int(sys.argv[2])
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", port)); s.listen(4)
n = 0
while True:
    c, _ = s.accept(); data = b""
    while True:
        b = c.recv(65536)
        if not b: break
        data += b
    c.close(); n += 1
    tmp = os.path.join(out, ".job-%d" % n)
    open(tmp, "wb").write(data); os.rename(tmp, os.path.join(out, "job-%d.out" % n))
' "$dir/raw" "$rawport" || { echo "cups: the raw printer listener did not start"; stop; return 1; }
  # Its own session and the recorded pid: stop ends this process and no other.
  $SUDO start-stop-daemon --start --quiet --background --make-pidfile --pidfile "$dir/pid" \
    --startas /usr/sbin/cupsd -- -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
    || { echo "cups: the scheduler did not start"; stop; return 1; }
  export CUPS_SERVER="$dir/cups.sock"
  local up=""
  for _ in $(seq 1 40); do
    lpstat -r >/dev/null 2>&1 && { up=1; break; }
    sleep 0.25
  done
  [ -n "$up" ] || { echo "cups: the scheduler does not answer on $CUPS_SERVER"; cat "$dir/log/error_log" 2>/dev/null; stop; return 1; }
  # A scheduler that answers may still refuse changes for a moment while it
  # starts (seen on a loaded machine): each change is tried again briefly,
  # and the last refusal is shown.
  admin() {
    local i
    for i in $(seq 1 20); do
      $SUDO lpadmin "$@" >"$dir/lpadmin.out" 2>&1 && return 0
      sleep 0.5
    done
    cat "$dir/lpadmin.out"
    return 1
  }
  admin -p quiramor-pdf -E -v "cups-pdf:/quiramor-$(basename "$dir")" -P "$ppd" \
    && admin -p quiramor-raw -E -v "socket://127.0.0.1:$rawport" \
    && admin -d quiramor-pdf \
    || { echo "cups: could not create the test queues"; cat "$dir/log/error_log" 2>/dev/null; stop; return 1; }
  cat >"$dir/env" <<ENV
export CUPS_SERVER=$dir/cups.sock
export QUIRAMOR_CUPS_PDF_QUEUE=quiramor-pdf
export QUIRAMOR_CUPS_PDF_DIR=$dir/pdf
export QUIRAMOR_CUPS_RAW_QUEUE=quiramor-raw
export QUIRAMOR_CUPS_RAW_DIR=$dir/raw
export QUIRAMOR_CUPS_PAGE_LOG=$dir/log/page_log
export CUPS_TEST_DIR=$dir
ENV
  echo "cups: scheduler on $dir/cups.sock, queues quiramor-pdf and quiramor-raw"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop"; exit 2 ;;
esac
