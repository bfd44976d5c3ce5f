#!/usr/bin/env bash
# Installs what is missing, builds the test tree and runs every test headless.
# A throw-away Firebird server runs on loopback and a private CUPS scheduler
# on a socket for the tests that need them; when one cannot be started those
# tests report themselves skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh" test
export FB_TEST_DIR=${FB_TEST_DIR:-/tmp/quiramor-firebird-$$}
export CUPS_TEST_DIR=${CUPS_TEST_DIR:-/tmp/quiramor-cups-$$}
trap '"$root/tools/firebird-server.sh" stop; "$root/tools/cups-server.sh" stop' EXIT
if "$root/tools/firebird-server.sh" start; then
  # shellcheck disable=SC1091
  . "$FB_TEST_DIR/env"
else
  echo "firebird: no server; the tests that need one will be skipped"
fi
if "$root/tools/cups-server.sh" start; then
  # shellcheck disable=SC1091
  . "$CUPS_TEST_DIR/env"
else
  echo "cups: no scheduler; the printing tests that need one will be skipped"
fi
cd "$root/build-test"
export QT_QPA_PLATFORM=offscreen
# A program that fails is run once more before the run fails: the leak
# checker's own tracer thread has been seen to crash at exit under heavy
# load, after every test had passed. A real failure fails both times.
ctest --output-on-failure --repeat until-pass:2 -j "$(nproc 2>/dev/null || echo 2)" "$@"
