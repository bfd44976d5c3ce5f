#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and UBSan)
# in build-fuzz/ and runs each on its seeds for the given time.
# Usage: tools/fuzz.sh [seconds per target (default 300)] [target...]
# Targets are the names under fuzz/ (xml, emfwalk, ...); default: all.
# New inputs the fuzzer finds go to build-fuzz/corpus/<target>/, faults to
# build-fuzz/findings/. Fails when any target fails, when an input that once
# failed (tests/data/fuzz-findings/<target>-*, *.gz unpacked) fails or
# outlasts -timeout when run whole, or when a target lets an input run past
# -timeout unreported (both checked first, a few seconds each).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-300}
[ $# -gt 0 ] && shift
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# Absolute: a target may work in a directory of its own.
build="$root/build-fuzz"

"$root/tools/install-deps.sh"
if [ ! -f "$build/build.ninja" ]; then
  # -O1 keeps the targets fast while asserts stay on.
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DQUIRAMOR_FUZZ=ON -DQUIRAMOR_TESTS=OFF -DQUIRAMOR_BENCH=OFF
fi
# Only the targets and the libraries they link, not the program.
cmake --build "$build" -j "$jobs" --target fuzz_all

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*.cpp; do
    t=$(basename "$f" .cpp)
    [ "$t" = make_seeds ] || targets+=("$t")
  done
fi

# The working corpus: the hand-written seeds, the generated ones and the
# inputs that once failed, which stay in the corpus as regression inputs.
corpus="$build/corpus"
mkdir -p "$corpus" "$build/findings"
for t in "${targets[@]}"; do
  mkdir -p "$corpus/$t"
  [ -d "fuzz/seeds/$t" ] && cp -f fuzz/seeds/"$t"/* "$corpus/$t/"
  # Templates built and drawn or exported start from the report target's
  # templates and the program's own documents.
  if [ "$t" = prepare ] || [ "$t" = template_export ]; then
    cp -f fuzz/seeds/report/* resources/relatorios/gerador/*.lv3 "$corpus/$t/"
  fi
  # Large inputs are kept compressed; the corpus only holds the first
  # -max_len bytes of an input, so those are run whole below instead.
  for f in tests/data/fuzz-findings/"$t"-*; do
    [ -e "$f" ] && [ "${f%.gz}" = "$f" ] && cp -f "$f" "$corpus/$t/"
  done
done
QT_QPA_PLATFORM=offscreen "$build/fuzz/fuzz_make_seeds" "$corpus"

# A timeout's stack is taken inside the alarm's handler, where only the
# frame-pointer walk gets past the signal frame into the input's code.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_fatal=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
run_target() {
  "$build/fuzz/fuzz_$1" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$1-" "$corpus/$1" 2>"$build/findings/$1.log"
}
# -timeout holds for each target: an input that runs 1.6 s and keeps memory
# (fuzz/FuzzCommon.h) is run twice back to back by libFuzzer, and the two
# runs together pass -timeout=2, which must be reported as a timeout.
probe="$build/findings/timeout-probe"
printf 'x' >"$probe"
timeout_reported() {
  local artifacts log rc=0
  artifacts=$(mktemp -d)
  log="$build/findings/$1-timeout-check.log"
  QUIRAMOR_FUZZ_SLOW_INPUT_MS=1600 ASAN_OPTIONS=detect_leaks=0:fast_unwind_on_fatal=1 \
    "$build/fuzz/fuzz_$1" -timeout=2 -artifact_prefix="$artifacts/" "$probe" >"$log" 2>&1 || rc=$?
  rm -rf "$artifacts"
  [ "$rc" -eq 70 ] && grep -q 'ERROR: libFuzzer: timeout' "$log"
}
# Every input that once failed a target runs whole, each within -timeout:
# a regression that makes one slow again fails the stage.
regressions_pass() {
  local dir="$build/regression/$1" f files=()
  rm -rf "$dir"
  mkdir -p "$dir"
  for f in tests/data/fuzz-findings/"$1"-*; do
    [ -e "$f" ] || continue
    if [ "${f%.gz}" != "$f" ]; then
      gunzip -c "$f" >"$dir/$(basename "${f%.gz}")"
    else
      cp -f "$f" "$dir/"
    fi
  done
  for f in "$dir"/*; do [ -e "$f" ] && files+=("$f"); done
  [ ${#files[@]} -eq 0 ] && return 0
  echo "=== fuzz_$1: ${#files[@]} regression inputs"
  "$build/fuzz/fuzz_$1" -timeout=10 -rss_limit_mb=2560 -artifact_prefix="$build/findings/$1-" \
    "${files[@]}" >"$build/findings/$1-regression.log" 2>&1
}
failed=()
for t in "${targets[@]}"; do
  if ! regressions_pass "$t"; then
    tail -n 60 "$build/findings/$t-regression.log"
    echo "fuzz_$t: a regression input failed (log: $build/findings/$t-regression.log)"
    failed+=("$t")
    continue
  fi
  if ! timeout_reported "$t"; then
    echo "fuzz_$t: an input slower than -timeout was not reported (log: $build/findings/$t-timeout-check.log)"
    failed+=("$t")
    continue
  fi
  echo "=== fuzz_$t: ${seconds}s"
  ok=1
  run_target "$t" || ok=0
  # On machines where the leak checker's tracer thread cannot run, it crashes
  # by itself; that is no finding, so the target runs again without it.
  if [ "$ok" -eq 0 ] && grep -Eq 'LeakSanitizer has encountered a fatal error|Tracer caught signal' \
      "$build/findings/$t.log"; then
    echo "fuzz_$t: the leak checker cannot run on this machine; running without leak checking"
    ok=1
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:fast_unwind_on_fatal=1 run_target "$t" || ok=0
  fi
  if [ "$ok" -eq 0 ]; then
    tail -n 60 "$build/findings/$t.log"
    failed+=("$t")
  else
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$build/findings/$t.log" | tail -n 2 || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]} (inputs in $build/findings/)"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds}s each without a finding"
