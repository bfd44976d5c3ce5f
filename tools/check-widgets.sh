#!/usr/bin/env bash
# Fails when a unit of the report runtime, the PDF export or the other
# exports that draws no window compiles a QtWidgets header, directly or
# through another header: such units name windows by forward declaration,
# and the code that makes or shows a window lives in the window's own file.
# It reads the compiler's own dependency record of a built Ninja tree, so
# a header that pulls the widgets in anywhere down the chain is caught.
# Usage: tools/check-widgets.sh <build dir | file of "ninja -t deps" output> [root]
set -euo pipefail
deps_source=$1
root=${2:-$(cd "$(dirname "$0")/.." && pwd)}

dirs=(report/runtime report/pdf report/export)

# The units that draw windows, as paths under the root (shell patterns).
windows=(
    'report/*/*Dialog*.cpp'                  # options forms, print, search and save dialogs
    report/runtime/lvxPreview.cpp            # the preview and its window
    report/runtime/lvxPreviewForm.cpp
    report/runtime/lvxPreviewWorkspace.cpp
    report/runtime/lvxPreviewPagesMouse.cpp  # drives the preview: hints, tabs, repaint
    report/runtime/lvxCtrls.cpp              # controls of the preview and the designer
    report/runtime/lvxDsgnIntf.cpp           # property editors
    report/runtime/lvxInPlaceEditors.cpp
    report/runtime/lvxPageSettings.cpp
    report/runtime/lvxPassw.cpp              # the password form
    report/runtime/lvxPrinter.cpp            # the printer's properties window
    report/runtime/lvxRuntimeStartup.cpp     # registers the window units above
)

draws_window() {
    local pattern
    for pattern in "${windows[@]}"; do
        # shellcheck disable=SC2053 # the pattern is meant to match
        [[ $1 == $pattern ]] && return 0
    done
    return 1
}

if [ -d "$deps_source" ]; then
    if [ ! -f "$deps_source/build.ninja" ]; then
        echo "widgets: $deps_source is not a Ninja build tree" >&2
        exit 2
    fi
    deps=$("${NINJA:-ninja}" -C "$deps_source" -t deps)
else
    deps=$(cat "$deps_source")
fi

# "source first-widgets-header" for every object of a library (the test
# programs may draw what they like), "source -" when it has none.
record=$(awk '
    function flush() { if (src != "") print src " " (widgets == "" ? "-" : widgets) }
    /^[^ \t].*: #deps/ {
        flush()
        obj = $0; sub(/: #deps.*/, "", obj)
        src = ""; widgets = ""
        if (obj !~ /^tests\// && obj ~ /\.dir\/.*\.o$/) {
            src = obj; sub(/^.*\.dir\//, "", src); sub(/\.o$/, "", src)
        }
        next
    }
    /^[ \t]/ && src != "" && widgets == "" && /\/QtWidgets\// { widgets = $1 }
    END { flush() }' <<<"$deps")

status=0
checked=0
cd "$root"
while IFS= read -r unit; do
    draws_window "$unit" && continue
    checked=$((checked + 1))
    line=$(awk -v unit="$unit" '$1 == unit { print; exit }' <<<"$record")
    if [ -z "$line" ]; then
        echo "widgets: $unit has no dependency record: build the tree first" >&2
        status=1
    elif [ "${line#* }" != "-" ]; then
        echo "widgets: $unit draws no window but includes ${line#* }" >&2
        status=1
    fi
done < <(find "${dirs[@]}" -name '*.cpp' 2>/dev/null | sort)

if [ "$status" -eq 0 ]; then
    echo "widgets: none of the $checked units without a window includes QtWidgets"
fi
exit "$status"
