#!/usr/bin/env bash
# Installs what is missing, builds the test tree and runs every test headless.
# A throw-away Firebird server runs on loopback for the tests that need one;
# when it cannot be started those tests report themselves skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh" test
export FB_TEST_DIR=${FB_TEST_DIR:-/tmp/quiramor-firebird-$$}
if "$root/tools/firebird-server.sh" start; then
  # shellcheck disable=SC1091
  . "$FB_TEST_DIR/env"
  trap '"$root/tools/firebird-server.sh" stop' EXIT
else
  echo "firebird: no server; the tests that need one will be skipped"
fi
cd "$root/build-test"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc 2>/dev/null || echo 2)
junit=Testing/quiramor-junit.xml
# Each program runs once. The leak checker's own tracer thread has been seen
# to crash at exit under heavy load, after every test had passed; only a
# program whose output shows that crash, in the checker's own words, is run
# once more. Any other failure fails the run.
status=0
ctest --output-on-failure --output-junit "$junit" \
  --test-output-size-failed 1048576 --test-output-truncation head -j "$jobs" "$@" || status=$?
[ "$status" -eq 0 ] && exit 0
failed=$(cut -d: -f2- Testing/Temporary/LastTestsFailed.log 2>/dev/null || true)
[ -n "$failed" ] || exit "$status"
for t in $failed; do
  if ! awk -v RS='</testcase>' -v name="name=\"$t\"" \
      'index($0, name) && /LeakSanitizer has encountered a fatal error|Tracer caught signal/ { found = 1 }
       END { exit !found }' "$junit"; then
    echo "test.sh: $t failed" >&2
    exit 1
  fi
done
for t in $failed; do
  echo "test.sh: $t: the leak checker crashed at exit; running it once more" >&2
  ctest --output-on-failure -R "^${t}\$" || { echo "test.sh: $t failed again" >&2; exit 1; }
done
