#!/usr/bin/env bash
# The layer check on small made-up trees: an upward include fails it in
# either spelling, a downward one passes.
# Usage: tests/tools/check-layers-selftest.sh <path of check-layers.sh>
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# case name, line written into report/model/a.cpp, expected exit status
cases=(
    'quoted-upward|#include "report/runtime/lvxEngine.h"|1'
    'angle-upward|#include <report/runtime/lvxEngine.h>|1'
    'spaced-angle-upward|  #  include <app/uMain.h>|1'
    'downward|#include "platform/core/Classes.h"|0'
    'system-header|#include <QString>|0'
)
failed=0
for c in "${cases[@]}"; do
    IFS='|' read -r name line want <<<"$c"
    tree="$work/$name"
    mkdir -p "$tree/platform" "$tree/script" "$tree/report/model" "$tree/report/runtime" \
        "$tree/report/pdf" "$tree/report/export" "$tree/app"
    printf '%s\n' '#include "platform/core/Classes.h"' >"$tree/script/s.cpp"
    printf '%s\n' "$line" >"$tree/report/model/a.cpp"
    "$check" "$tree" >/dev/null 2>&1
    got=$?
    if [ "$got" -ne "$want" ]; then
        echo "check-layers self-test: $name: exit $got, expected $want" >&2
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "check-layers self-test: all cases as expected"
exit "$failed"
