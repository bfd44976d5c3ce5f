#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libsqlite3-dev sqlite3 zlib1g-dev libjpeg62-turbo-dev
  libfreetype-dev libfontconfig-dev libharfbuzz-dev libicu-dev
  firebird-dev libfbclient2
  libcups2-dev cups cups-client printer-driver-cups-pdf
  fonts-liberation2 fonts-dejavu-core
  qt6-translations-l10n
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3-fonttools python3-reportlab
  python3-openpyxl
  xvfb xauth locales
  clang libclang-rt-dev
  qpdf poppler-utils ghostscript mupdf-tools
  python3-aiosmtpd openssl
  tidy libxml2-utils libreoffice-calc-nogui libreoffice-core-nogui
  libtiff-tools imagemagick libwmf-bin
  libreoffice-writer-nogui unzip python3-dbfread
  lua5.4
)
# "program": what only the running program uses (the browser panels' engine).
if [ "${1:-}" = program ]; then
  pkgs+=(qt6-webengine-dev)
fi
# One query for all of them: a daily start must not wait on dozens.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${pkgs[@]}" 2>/dev/null || true)
missing=()
for p in "${pkgs[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A Brazilian desktop locale, so that the tests meet what users run under.
if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
  $SUDO sed -i 's/^# *pt_BR.UTF-8 UTF-8/pt_BR.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^pt_BR.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
