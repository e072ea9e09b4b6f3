#!/usr/bin/env bash
# Cross-builds the Windows programs (Release), their installer and the portable zip:
#
#   scripts/windows/package.sh [BUILD_DIR]        BUILD_DIR defaults to build/windows
#
# Installs what the build needs (install-deps.sh), finds or builds the cross-built
# libraries (build-deps.sh, cached), configures BUILD_DIR with the mingw-w64 toolchain
# file, builds everything in it (programs and test programs) and the target
# zet-windows-installer: BUILD_DIR/zet-configurator-<version>-setup.exe and
# BUILD_DIR/zet-configurator-<version>-windows-portable.zip, both holding
# zet-configurator.exe, zet-access-code.exe, zet-ports.exe, the user guide and the
# licences (BUILD_DIR/windows/stage). Progress goes to standard error, the installer's
# path alone to standard output (the zip's is in BUILD_DIR/windows/portable-path).
# ZET_JOBS sets the parallelism (default 2).
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir=${1:-build/windows}
jobs=${ZET_JOBS:-2}

scripts/windows/install-deps.sh >&2
deps=$(scripts/windows/build-deps.sh)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
    -DZET_WINDOWS_DEPS="$deps" -DZET_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs" --target all zet-windows-installer >&2
cat "$build_dir/windows/installer-path"
