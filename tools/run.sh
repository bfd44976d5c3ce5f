#!/usr/bin/env bash
# Installs what is missing, builds what changed and starts the program. Both
# checks are quick when nothing changed, so this is the daily way in too; the
# program finds (or makes) its data file in the user's data folder itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" program
program="$root/build/bin/quiramor"
# Nothing in the sources newer than the program: no build step to wait for.
if [ ! -x "$program" ] || [ -n "$(find "$root/app" "$root/platform" "$root/script" "$root/report" \
    "$root/resources" "$root/cmake" "$root/CMakeLists.txt" -newer "$program" -print -quit)" ]; then
  "$root/tools/build.sh" program
fi
exec "$program" "$@"
