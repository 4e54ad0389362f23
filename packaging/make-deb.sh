#!/usr/bin/env bash
# Builds the Debian package of Dashview (optimised build with debug info, as
# Debian builds, stripped into the package; installed under /usr)
# into build-pkg/; with --install it also installs it with apt, which brings
# the libraries it depends on.
set -euo pipefail
cd "$(dirname "$0")/.."
./install-deps.sh
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DDASHVIEW_TESTS=OFF >/dev/null
cmake --build build-pkg
(cd build-pkg && cpack -G DEB >/dev/null)
deb=$(ls -t build-pkg/dashview_*.deb | head -1)
echo "Built $deb"
if [ "${1:-}" = "--install" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get install -y "./$deb"
fi
