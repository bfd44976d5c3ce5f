#!/usr/bin/env bash
# Peak memory of a report's walk over 10,000 and 100,000 rows, one process
# per case (a process's peak only grows). Usage: bench/dataset_memory.sh [build dir]
set -euo pipefail
bin=${1:-build}/bench/bench_DataSet
for name in $("$bin" --benchmark_list_tests | grep '^BM_ReportWalk'); do
  "$bin" --benchmark_filter="^${name}\$" 2>/dev/null | grep '^BM_'
done
