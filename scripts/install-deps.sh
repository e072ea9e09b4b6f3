#!/usr/bin/env bash
# Installs Debian packages, skipping what is installed; uses sudo when not root.
#   scripts/install-deps.sh            what the configurator, its tools, its tests and its
#                                      Debian package (CPack, lintian, the validators,
#                                      rsvg-convert, man) need
#   scripts/install-deps.sh --lean PACKAGE...
#                                      the given packages, without their recommendations
#                                      (the Windows stage, the fuzzing tools)
set -euo pipefail

apt_options=(-y -qq)
if [ $# -gt 0 ]; then
    [ "$1" = "--lean" ] && [ $# -gt 1 ] || { echo "usage: $0 [--lean PACKAGE...]" >&2; exit 2; }
    shift
    packages=("$@")
    apt_options+=(--no-install-recommends)
else
    packages=(
        build-essential cmake ninja-build pkg-config ccache
        juce-modules-source nlohmann-json3-dev libsodium-dev
        libgtest-dev libgmock-dev libbenchmark-dev
        fonts-dejavu-core
        xvfb xauth x11-utils xdotool imagemagick
        dpkg-dev fakeroot file lintian desktop-file-utils appstream librsvg2-bin man-db
        libxml2-utils python3-html5lib
    )
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install "${apt_options[@]}" "${missing[@]}" >/dev/null
