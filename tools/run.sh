#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. The data file
# lives in the user's data folder, which is the program's working directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" program
"$root/tools/build.sh" program
data="${XDG_DATA_HOME:-$HOME/.local/share}/Quiramor"
mkdir -p "$data"
if [ ! -f "$data/gerador_dados.db3" ] && [ -f "$root/resources/gerador_dados.sql" ]; then
  sqlite3 "$data/gerador_dados.db3" < "$root/resources/gerador_dados.sql"
fi
cd "$data"
exec "$root/build/bin/quiramor" "$@"
