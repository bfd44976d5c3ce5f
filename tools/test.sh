#!/usr/bin/env bash
# Installs what is missing, builds the test tree and runs every test headless.
# A throw-away Firebird server runs on loopback and a private CUPS scheduler
# on a socket for the tests that need them; when one cannot be started those
# tests report themselves skipped (under CI=true, failed). A program whose
# cases passed and some skipped passes; the run ends with the list of
# skipped cases and why each skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh" test
export FB_TEST_DIR=${FB_TEST_DIR:-/tmp/quiramor-firebird-$$}
export CUPS_TEST_DIR=${CUPS_TEST_DIR:-/tmp/quiramor-cups-$$}
# Every test program appends its skipped cases here (tests/common/TestMain.cpp).
export QUIRAMOR_SKIP_LOG=$root/build-test/Testing/quiramor-skipped.txt
mkdir -p "$root/build-test/Testing"
rm -f "$QUIRAMOR_SKIP_LOG"
skipped() {
  [ -s "$QUIRAMOR_SKIP_LOG" ] || return 0
  echo "Skipped cases ($(sort -u "$QUIRAMOR_SKIP_LOG" | wc -l)), with the reason:"
  sort -u "$QUIRAMOR_SKIP_LOG"
}
# A failed run ends with its failed cases and what each said, so that a log
# cut short by its size still shows why.
failures() {
  local log=$root/build-test/Testing/Temporary/LastTest.log
  [ -s "$log" ] || return 0
  grep -q '^\[  FAILED  \]' "$log" || return 0
  echo "Failed cases, with what they reported:"
  grep -E -A12 ': Failure$|^\[  FAILED  \]' "$log" | grep -v -e '^\[ RUN' -e '^\[       OK' | head -300
}
trap 'rc=$?; [ "$rc" -eq 0 ] || failures; skipped; "$root/tools/firebird-server.sh" stop; "$root/tools/cups-server.sh" stop' EXIT
if "$root/tools/firebird-server.sh" start; then
  # shellcheck disable=SC1091
  . "$FB_TEST_DIR/env"
else
  echo "firebird: no server; the tests that need one will be skipped (failed under CI)"
fi
if "$root/tools/cups-server.sh" start; then
  # shellcheck disable=SC1091
  . "$CUPS_TEST_DIR/env"
else
  echo "cups: no scheduler; the printing tests that need one will be skipped (failed under CI)"
fi
cd "$root/build-test"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc 2>/dev/null || echo 2)
junit=Testing/quiramor-junit.xml
# Each program runs once. The leak checker's own tracer thread crashes on
# some machines (seen under load and in sandboxed kernels that limit thread
# tracing), after every test has passed. Only a program whose output shows
# that crash, in the checker's own words, is run once more: first with the
# checker, then, if its tracer crashes again, without leak checking (the
# address and undefined-behaviour checks stay on). Any other failure fails
# the run.
status=0
ctest --output-on-failure --output-junit "$junit" \
  --test-output-size-failed 1048576 --test-output-truncation head -j "$jobs" "$@" || status=$?
[ "$status" -eq 0 ] && exit 0
failed=$(cut -d: -f2- Testing/Temporary/LastTestsFailed.log 2>/dev/null || true)
[ -n "$failed" ] || exit "$status"
tracer_crash='LeakSanitizer has encountered a fatal error|Tracer caught signal'
for t in $failed; do
  if ! awk -v RS='</testcase>' -v name="name=\"$t\"" -v pat="$tracer_crash" \
      'index($0, name) && $0 ~ pat { found = 1 }
       END { exit !found }' "$junit"; then
    echo "test.sh: $t failed" >&2
    exit 1
  fi
done
for t in $failed; do
  echo "test.sh: $t: the leak checker crashed at exit; running it once more" >&2
  log=$(mktemp)
  if ctest --output-on-failure -R "^${t}\$" 2>&1 | tee "$log"; then
    rm -f "$log"; continue
  fi
  if ! grep -Eq "$tracer_crash" "$log"; then
    rm -f "$log"; echo "test.sh: $t failed again" >&2; exit 1
  fi
  rm -f "$log"
  echo "test.sh: $t: the leak checker cannot run on this machine; running it without leak checking" >&2
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    ctest --output-on-failure -R "^${t}\$" || { echo "test.sh: $t failed again" >&2; exit 1; }
done
