#!/usr/bin/env bash
# Installs every Debian 12 package the suite needs to build, test and run.
# Safe to run again; skips apt when everything is present already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache lld pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite libqt6sql6-psql qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-translations-l10n
  libserialport-dev libudev-dev libgsf-1-dev libsqlite3-dev libfreexl-dev libsystemd-dev libbluetooth-dev
  python3-dbusmock python3-dbus
  libxlsxwriter-dev libminizip-dev libexpat1-dev python3-openpyxl
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 xvfb xauth x11-apps xdotool fonts-noto-cjk imagemagick poppler-utils locales
  postgresql sqlite3
  mingw-w64 wine wine64
  dpkg-dev fakeroot lintian desktop-file-utils appstream
  shared-mime-info xdg-utils libfile-mimeinfo-perl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
