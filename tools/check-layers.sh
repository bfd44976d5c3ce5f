#!/usr/bin/env bash
# Fails when a source includes a header of a layer above its own. Layers,
# bottom to top: platform, script, report/model, report/runtime, report/pdf,
# report/export, app (the export filters may use the PDF writer, as they
# link to it). A lower layer must build and make sense without the higher.
# Usage: tools/check-layers.sh [root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

layers=(platform script report/model report/runtime report/pdf report/export app)

# "file included-header" for every include of a higher layer; one pass,
# as a process per include is slow on a busy machine.
# A tree without includes has nothing to find (grep's status 1 is not a fault).
found=$({ grep -rn --include='*.h' --include='*.cpp' --include='*.inc' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "${layers[@]}" || [ $? -eq 1 ]; } |
    awk -v order="${layers[*]}" '
        function rank(path,   i) {
            for (i = n; i >= 1; --i)
                if (index(path, layer[i] "/") == 1)
                    return i
            return 0
        }
        BEGIN { n = split(order, layer, " ") }
        {
            file = $0; sub(/:.*/, "", file)
            # Either form names a project header: "report/..." or <report/...>.
            header = $0; sub(/^[^:]*:[^:]*:[^"<]*["<]/, "", header); sub(/[">].*/, "", header)
            if (rank(header) > rank(file))
                print file " " header
        }' | sort -u)

status=0
while IFS= read -r pair; do
    [ -n "$pair" ] || continue
    echo "upward include: ${pair% *} includes ${pair#* }" >&2
    status=1
done <<<"$found"
if [ "$status" -eq 0 ]; then
    echo "layers: no upward include"
fi
exit "$status"
