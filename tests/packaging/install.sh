#!/usr/bin/env bash
# Installs the build tree into a fresh prefix for the other packaging tests.
# usage: install.sh BUILD PREFIX
set -euo pipefail
build=$1 prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
echo "installed into $prefix"
