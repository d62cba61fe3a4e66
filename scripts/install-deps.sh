#!/usr/bin/env bash
# Installs every Debian package Plakoris needs to build, run and test.
# Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang lld clang-22 libclang-rt-22-dev llvm
  juce-modules-source
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libgl-dev libcurl4-openssl-dev
  libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
  libfftw3-dev libzita-convolver-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox jackd2 fonts-dejavu-core libgl1-mesa-dri
  libxkbcommon-dev libxtst-dev x11-xkb-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All packages are installed."
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# jackd asks about real-time priority; answer no without a prompt.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections || true
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
