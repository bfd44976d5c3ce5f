#!/usr/bin/env bash
# Starts or stops a throw-away Firebird server on loopback for the tests that
# need a real server. "start" installs the server package when missing,
# starts it as its own user, creates an empty database and writes the
# connection settings to $FB_TEST_DIR/env (sourced by tools/test.sh).
# Usage: tools/firebird-server.sh start|stop
set -uo pipefail
dir=${FB_TEST_DIR:-/tmp/quiramor-firebird}
port=${FB_TEST_PORT:-3050}
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo -n"

stop() {
  if [ -f "$dir/pid" ]; then
    $SUDO kill "$(cat "$dir/pid")" 2>/dev/null
    $SUDO pkill -u firebird -x firebird 2>/dev/null
    sleep 1
  fi
  $SUDO rm -rf "$dir"
}

start() {
  stop
  if ! command -v isql-fb >/dev/null || [ ! -x /usr/sbin/firebird ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
      firebird3.0-server firebird3.0-utils >/dev/null || { echo "firebird: could not install the server"; return 1; }
  fi
  [ -r /etc/firebird/3.0/SYSDBA.password ] || { echo "firebird: no SYSDBA password file"; return 1; }
  # shellcheck disable=SC1091
  . /etc/firebird/3.0/SYSDBA.password
  $SUDO mkdir -p "$dir" && $SUDO chown firebird:firebird "$dir" && $SUDO chmod 0777 "$dir"
  # The package may have started its own instance on the same port.
  $SUDO pkill -u firebird -x firebird 2>/dev/null; sleep 1
  # Its own session, so that nothing of the server reaches the caller's.
  $SUDO setsid runuser -u firebird -- /usr/sbin/firebird -p "$port" >"$dir/server.log" 2>&1 </dev/null &
  echo $! >"$dir/pid"
  for _ in $(seq 1 30); do
    (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null && break
    sleep 0.5
  done
  local db="$dir/clientes.fdb"
  if ! printf "CREATE DATABASE '127.0.0.1/%s:%s' USER 'SYSDBA' PASSWORD '%s' DEFAULT CHARACTER SET UTF8;\n" \
        "$port" "$db" "$ISC_PASSWORD" | isql-fb -q -ch UTF8 >"$dir/create.log" 2>&1; then
    echo "firebird: could not create the test database"; cat "$dir/create.log"; return 1
  fi
  cat >"$dir/env" <<ENV
export QUIRAMOR_FB_HOST=127.0.0.1
export QUIRAMOR_FB_PORT=$port
export QUIRAMOR_FB_DATABASE=$db
export QUIRAMOR_FB_USER=SYSDBA
export QUIRAMOR_FB_PASSWORD=$ISC_PASSWORD
ENV
  echo "firebird: server on 127.0.0.1:$port, database $db"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop"; exit 2 ;;
esac
