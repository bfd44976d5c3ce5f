#!/usr/bin/env bash
# Installs what is missing, builds what changed and starts the program. Both
# checks are quick when nothing changed, so this is the daily way in too; the
# program finds (or makes) its data file in the user's data folder itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" program
"$root/tools/build.sh" program
exec "$root/build/bin/quiramor" "$@"
