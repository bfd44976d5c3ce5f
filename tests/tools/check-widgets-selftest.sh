#!/usr/bin/env bash
# The widgets check on a small made-up tree and dependency records: a unit
# without a window that reaches a QtWidgets header fails it, as does one
# that was never compiled; a dialog and the test programs may draw.
# Usage: tests/tools/check-widgets-selftest.sh <path of check-widgets.sh>
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tree="$work/tree"
mkdir -p "$tree/report/runtime" "$tree/report/pdf" "$tree/report/export"
touch "$tree/report/runtime/lvxEngine.cpp" "$tree/report/export/lvxExportCSV.cpp" \
    "$tree/report/export/lvxExportCSVDialog.cpp"

qt=/usr/include/x86_64-linux-gnu/qt6
# record <object> <dependency>...: one object's entry as "ninja -t deps" prints it.
record() {
    local obj=$1
    shift
    printf '%s: #deps %d, deps mtime 1 (VALID)\n' "$obj" "$#"
    printf '    %s\n' "$@"
    printf '\n'
}
engine_clean=$(record CMakeFiles/report.dir/report/runtime/lvxEngine.cpp.o ../report/runtime/lvxEngine.cpp \
    "$qt/QtCore/QString")
engine_widgets=$(record CMakeFiles/report.dir/report/runtime/lvxEngine.cpp.o ../report/runtime/lvxEngine.cpp \
    ../report/model/lvxDialogPage.h ../platform/forms/Forms.h "$qt/QtWidgets/QDialog")
csv_clean=$(record CMakeFiles/report_export.dir/report/export/lvxExportCSV.cpp.o ../report/export/lvxExportCSV.cpp)
dialog=$(record CMakeFiles/report_export.dir/report/export/lvxExportCSVDialog.cpp.o \
    ../report/export/lvxExportCSVDialog.cpp "$qt/QtWidgets/QCheckBox")
test_widgets=$(record tests/CMakeFiles/test_report.dir/report/runtime/lvxEngine.cpp.o \
    ../tests/report/runtime/lvxEngine.cpp "$qt/QtWidgets/QWidget")

# case name, records, expected exit status
cases=(
    "clean|$engine_clean
$csv_clean
$dialog|0"
    "unit-pulls-widgets|$engine_widgets
$csv_clean
$dialog|1"
    "unit-never-compiled|$csv_clean
$dialog|1"
    "test-program-may-draw|$test_widgets
$engine_clean
$csv_clean
$dialog|0"
)
failed=0
for c in "${cases[@]}"; do
    name=${c%%|*}
    rest=${c#*|}
    want=${rest##*|}
    printf '%s\n' "${rest%|*}" >"$work/deps"
    "$check" "$work/deps" "$tree" >/dev/null 2>&1
    got=$?
    if [ "$got" -ne "$want" ]; then
        echo "check-widgets self-test: $name: exit $got, expected $want" >&2
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "check-widgets self-test: all cases as expected"
exit "$failed"
