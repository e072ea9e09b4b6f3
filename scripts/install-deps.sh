#!/usr/bin/env bash
# Installs Debian packages, skipping what is installed; uses sudo when not root.
#   scripts/install-deps.sh            what the configurator, its tools, its tests and its
#                                      Debian package (CPack, lintian, the validators,
#                                      rsvg-convert, man) need
#   scripts/install-deps.sh --lean PACKAGE...
#                                      the given packages, without their recommendations
#                                      (the Windows stage, the fuzzing tools)
# With ZET_UPGRADE=1 (CI sets it) the given packages and everything they depend on
# that is installed are also brought to the archive's current versions, so the
# build sees what an up-to-date user's machine has (a security update of
# libc6-dev once moved a declaration out of a header we relied on).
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
        xvfb xauth x11-utils xdotool imagemagick openbox
        dpkg-dev fakeroot file lintian desktop-file-utils appstream librsvg2-bin man-db
        libxml2-utils python3-html5lib
        gettext locales
        libmodbus-dev libmosquitto-dev nanopb libnanopb-dev mosquitto mosquitto-clients mbpoll python3-pymodbus python3-paho-mqtt python3-protobuf
    )
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

upgrade=${ZET_UPGRADE:-0}
if [ ${#missing[@]} -eq 0 ] && [ "$upgrade" != "1" ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get install "${apt_options[@]}" "${missing[@]}" >/dev/null
fi

if [ "$upgrade" = "1" ]; then
    # The installed closure of the packages' dependencies, less what is current.
    closure=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
                  --no-breaks --no-replaces --no-enhances "${packages[@]}" | grep -v '^ ' | sort -u)
    upgradable=$(apt list --upgradable 2>/dev/null | sed -n 's|^\([^/]*\)/.*|\1|p' | sort -u)
    stale=$(comm -12 <(echo "$closure") <(echo "$upgradable") | tr '\n' ' ')
    if [ -n "${stale// /}" ]; then
        echo "Upgrading to the archive's versions: $stale"
        # shellcheck disable=SC2086
        "${sudo_cmd[@]}" apt-get install "${apt_options[@]}" --only-upgrade $stale >/dev/null
    fi
fi
