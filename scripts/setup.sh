#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need.
# Idempotent and quiet when everything is present.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6opengl6-dev libqt6printsupport6
  libgl-dev libxkbcommon-dev
  libsqlite3-dev libcurl4-openssl-dev libcups2-dev libssl-dev libzint-dev libicu-dev
  libplist-dev qtkeychain-qt6-dev nlohmann-json3-dev
  libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libx11-dev libturbojpeg0-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev googletest
  xvfb xauth x11-utils fonts-liberation fonts-dejavu-core
  dbus dbus-x11 poppler-utils openssl sqlite3 lua5.4 imagemagick python3
  cups-daemon cups-client zbar-tools chromium python3-aiosmtpd xdotool heaptrack
  desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl dpkg-dev lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
