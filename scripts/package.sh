#!/usr/bin/env bash
# Builds the Debian package of the configurator and its tools (a Release build):
#   scripts/package.sh [build folder, default build/package]
# and prints the path of build/package/zet-configurator_<version>_amd64.deb.
# The version is the project's (CMakeLists.txt) with the Debian revision of packaging/changelog.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=${1:-build/package}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZET_PACKAGE=ON \
      -DZET_BUILD_TESTS=OFF -DZET_BUILD_BENCH=OFF -DZET_FUZZ=OFF >/dev/null
cmake --build "$build" -j "$jobs"
rm -f "$build"/zet-configurator_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/zet-configurator_*_amd64.deb
