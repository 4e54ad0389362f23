#!/usr/bin/env bash
# Installs every Debian package Dashview needs to build, run and test.
# Idempotent: only missing packages are fetched.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  clang libclang-rt-14-dev
  googletest libgtest-dev libbenchmark-dev
  dosfstools mtools fdisk util-linux
  fuse3 libfuse3-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libsdl2-dev libx11-dev libxext-dev libssl-dev
  xvfb x11-utils
  mpv
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins libqt6svg6 libudev-dev fonts-noto-cjk fonts-dejavu-core
  qt6-webengine-dev libjs-leaflet
  librsvg2-bin desktop-file-utils appstream lintian dpkg-dev file man-db xdotool
  udev acl # udevadm and setfacl: the card access test
  poppler-utils # pdftoppm and pdftotext: the evidence report test
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
