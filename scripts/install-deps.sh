#!/usr/bin/env bash
# Installs every Debian package that the build, the two programs and the tests need.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates
  clang-format
  libsdl2-dev libsdl2-mixer-dev libimgui-dev libfreetype-dev libstb-dev
  libserialport-dev libhidapi-dev libsqlite3-dev libcurl4-openssl-dev libssl-dev
  nlohmann-json3-dev libfmt-dev libopus-dev libasio-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-symbola fonts-wqy-microhei
  libx11-dev xvfb xauth x11-utils xdotool imagemagick openbox
  libhamlib-utils socat openssl sqlite3
  pulseaudio pulseaudio-utils
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
