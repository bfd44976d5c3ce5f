#!/usr/bin/env bash
# Starts or stops a throw-away Firebird server on loopback for the tests that
# need a real server. "start" installs the server package when missing,
# starts /usr/sbin/firebird as the package's own "firebird" user, creates an
# empty database and writes the connection settings to $FB_TEST_DIR/env
# (sourced by tools/test.sh). "stop" ends exactly the server "start" started
# (by its recorded process id) and removes the folder.
# Usage: tools/firebird-server.sh start|stop
set -uo pipefail
dir=${FB_TEST_DIR:-/tmp/quiramor-firebird}
port=${FB_TEST_PORT:-3050}
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo -n"

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

stop() {
  if [ -f "$dir/pid" ]; then
    $SUDO start-stop-daemon --stop --quiet --oknodo --retry TERM/10/KILL/5 --pidfile "$dir/pid" >/dev/null 2>&1
  fi
  $SUDO rm -rf "$dir"
}

start() {
  stop
  if [ ! -x /usr/sbin/firebird ] || ! command -v isql-fb >/dev/null; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
      firebird3.0-server firebird3.0-utils >/dev/null || { echo "firebird: could not install the server"; return 1; }
  fi
  if listening "$port"; then
    # On an ordinary machine the package starts its own service on 3050;
    # stop it through its own init script, and only when it is the package's.
    if command -v systemctl >/dev/null && $SUDO systemctl is-active --quiet firebird3.0 2>/dev/null; then
      $SUDO systemctl stop firebird3.0 >/dev/null 2>&1
      sleep 1
    elif [ -s /run/firebird3.0/firebird.pid ]; then
      $SUDO invoke-rc.d firebird3.0 stop >/dev/null 2>&1 || $SUDO /etc/init.d/firebird3.0 stop >/dev/null 2>&1
      sleep 1
    fi
    if listening "$port"; then
      echo "firebird: port $port is taken by another program"; return 1
    fi
  fi
  # The password file is readable by root only.
  local password
  password=$($SUDO sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/firebird/3.0/SYSDBA.password 2>/dev/null)
  [ -n "$password" ] || { echo "firebird: no SYSDBA password in /etc/firebird/3.0/SYSDBA.password"; return 1; }
  $SUDO mkdir -p "$dir" && $SUDO chown firebird:firebird "$dir" && $SUDO chmod 0777 "$dir" \
    || { echo "firebird: cannot make $dir"; return 1; }
  # Its own session and the recorded pid: stop ends this process and no other.
  $SUDO start-stop-daemon --start --quiet --background --make-pidfile --pidfile "$dir/pid" \
    --chuid firebird --startas /usr/sbin/firebird -- -p "$port" \
    || { echo "firebird: the server did not start"; return 1; }
  local up=""
  for _ in $(seq 1 40); do
    listening "$port" && { up=1; break; }
    sleep 0.5
  done
  [ -n "$up" ] || { echo "firebird: the server does not answer on 127.0.0.1:$port"; stop; return 1; }
  local db="$dir/clientes.fdb"
  if ! printf "CREATE DATABASE '127.0.0.1/%s:%s' USER 'SYSDBA' PASSWORD '%s' DEFAULT CHARACTER SET UTF8;\n" \
        "$port" "$db" "$password" | isql-fb -q -ch UTF8 >"$dir/create.log" 2>&1 || [ ! -e "$db" ]; then
    echo "firebird: could not create the test database"; cat "$dir/create.log"; stop; return 1
  fi
  cat >"$dir/env" <<ENV
export QUIRAMOR_FB_HOST=127.0.0.1
export QUIRAMOR_FB_PORT=$port
export QUIRAMOR_FB_DATABASE=$db
export QUIRAMOR_FB_USER=SYSDBA
export QUIRAMOR_FB_PASSWORD=$password
export FB_TEST_DIR=$dir
export FB_TEST_PORT=$port
ENV
  echo "firebird: server on 127.0.0.1:$port, database $db"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop"; exit 2 ;;
esac
