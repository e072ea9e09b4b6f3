#!/usr/bin/env bash
# Cross-builds the libraries the Windows programs link (static, x86_64-w64-mingw32)
# and prints the prefix they are installed in, for the toolchain file:
#
#   deps=$(scripts/windows/build-deps.sh)
#   cmake ... -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake -DZET_WINDOWS_DEPS="$deps"
#
# What goes in:
#   zlib            Debian's libz-mingw-w64-dev (only its static libz.a is copied)
#   libpng, libjpeg-turbo, libsodium, libmodbus, OpenSSL, libmosquitto, nanopb
#                   Debian's own source packages (apt-get source through a private apt
#                   configuration whose deb-src entries copy the machine's deb entries;
#                   nothing in /etc/apt is changed)
#                   (of mosquitto only the client library, of OpenSSL only the
#                   libraries: libmosquitto's TLS is built on them; of nanopb only
#                   the runtime, the generator runs on the build machine)
#   GoogleTest      /usr/src/googletest (Debian's googletest)
#   nlohmann json   a copy of Debian's headers and CMake package
#
# The prefix lives outside every build tree:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/zet-configurator/windows-deps/<key>
# where the key is a hash of the source versions, the cross compiler's version and
# this script and the toolchain file themselves; a second run finds it and builds
# nothing. The source index is refreshed when it is a day old
# (ZET_WINDOWS_DEPS_REFRESH=1 forces it). Progress goes to standard error, the
# prefix alone to standard output. ZET_JOBS sets the build parallelism (default 2).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake
triplet=x86_64-w64-mingw32
jobs=${ZET_JOBS:-2}
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/zet-configurator
apt_dir=$cache_root/apt
source_packages=(libpng1.6 libjpeg-turbo libsodium libmodbus openssl mosquitto nanopb)

say() { echo "build-deps: $*" >&2; }
started=$SECONDS

"$here/install-deps.sh" >&2

# ---- Private apt configuration: the machine's archives, as deb-src -----------

apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/etc/none.list"
    -o "Dir::Etc::SourceParts=$apt_dir/etc/sources.list.d"
    -o "Dir::State=$apt_dir/state"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Dir::State::status=/var/lib/dpkg/status"
)
# As root, apt would hand the downloads to its _apt user, who cannot enter a home folder.
if [ "$(id -u)" -eq 0 ]; then
    apt_options+=(-o "APT::Sandbox::User=root")
fi

write_source_entries() {
    mkdir -p "$apt_dir/etc/sources.list.d" "$apt_dir/state" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : > "$apt_dir/etc/none.list"
    # Every stanza of the machine's deb822 file, with its type turned into deb-src.
    local machine_sources=/etc/apt/sources.list.d/debian.sources
    sed -e 's/^Types:.*/Types: deb-src/' "$machine_sources" > "$apt_dir/etc/sources.list.d/zet-sources.sources"
}

refresh_source_index() {
    write_source_entries
    local stamp=$apt_dir/lists/.updated
    if [ -n "${ZET_WINDOWS_DEPS_REFRESH:-}" ] || [ -z "$(find "$stamp" -mmin -1440 2>/dev/null)" ]; then
        say "refreshing the source index"
        apt-get "${apt_options[@]}" -qq update >&2
        touch "$stamp"
    fi
}

# The versions the index offers for a source package, newest first.
source_versions() {
    apt-cache "${apt_options[@]}" showsrc --only-source "$1" 2>/dev/null \
        | awk '/^Version:/ { print $2 }' | sort -u -V -r
}

installed_version() {
    dpkg-query -W -f='${Version}' "$1"
}

# Downloads and unpacks a source package into $2; the newest version that a mirror
# still serves wins (the security suite may list a version a mirror has not got yet).
fetch_source() {
    local package=$1 destination=$2 version
    local downloads=$apt_dir/sources
    mkdir -p "$downloads"
    for version in $(source_versions "$package"); do
        if (cd "$downloads" && apt-get "${apt_options[@]}" -qq source --download-only "$package=$version" >&2 2>/dev/null); then
            local dsc
            dsc=$(ls "$downloads/${package}_${version#*:}.dsc")
            dpkg-source --no-check -x "$dsc" "$destination" >/dev/null
            echo "$package $version" >> "$prefix/VERSIONS"
            return 0
        fi
        say "$package $version: not served, trying an older version"
    done
    say "$package: no version could be downloaded"
    return 1
}

# ---- The cache key -------------------------------------------------------------

refresh_source_index
versions=""
for package in "${source_packages[@]}"; do
    newest=$(source_versions "$package" | head -n 1)
    [ -n "$newest" ] || { say "$package: not in the source index"; exit 1; }
    versions+="$package=$newest "
done
for package in g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest nlohmann-json3-dev; do
    versions+="$package=$(installed_version "$package") "
done
key=$( { echo "$versions"; cat "$0" "$toolchain"; } | sha256sum | cut -c1-16)
prefix=$cache_root/windows-deps/$key

mkdir -p "$cache_root/windows-deps"
exec 9> "$cache_root/windows-deps/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    say "cached ($((SECONDS - started)) s)"
    echo "$prefix"
    exit 0
fi

say "building into $prefix"
rm -rf "$prefix"
work=$cache_root/windows-deps-work/$key
rm -rf "$work"
mkdir -p "$prefix/include" "$prefix/lib" "$prefix/share/cmake" "$work"
: > "$prefix/VERSIONS"

cmake_cross() {
    local source=$1 build=$2
    shift 2
    cmake -S "$source" -B "$build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZET_WINDOWS_DEPS="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
    cmake --build "$build" -j "$jobs" >/dev/null
    cmake --install "$build" >/dev/null
}

timed() {
    local name=$1 step_start=$SECONDS
    shift
    "$@"
    say "$name: $((SECONDS - step_start)) s"
}

# ---- The libraries ---------------------------------------------------------------

build_zlib() {
    # Only the static archive: beside libz.dll.a, CMake would pick the import library.
    install -m 644 /usr/$triplet/include/zlib.h /usr/$triplet/include/zconf.h "$prefix/include/"
    install -m 644 /usr/$triplet/lib/libz.a "$prefix/lib/"
    echo "zlib $(installed_version libz-mingw-w64-dev)" >> "$prefix/VERSIONS"
}

build_libpng() {
    fetch_source libpng1.6 "$work/libpng"
    cmake_cross "$work/libpng" "$work/libpng-build" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

build_libjpeg() {
    fetch_source libjpeg-turbo "$work/libjpeg"
    cmake_cross "$work/libjpeg" "$work/libjpeg-build" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
    # JUCE's JPEG loader includes the library's internal header as well.
    install -m 644 "$work/libjpeg/jpegint.h" "$prefix/include/"
    # windows.h declares `boolean` only inside the RPC headers; JUCE's loader needs
    # libjpeg's own typedef whatever windows.h brought in (the same type either way).
    sed -i -e '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
        "$prefix/include/jconfig.h"
    grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h" \
        && ! grep -q '__RPCNDR_H__' "$prefix/include/jconfig.h" \
        || { say "libjpeg: jconfig.h does not look as expected"; return 1; }
}

build_libsodium() {
    fetch_source libsodium "$work/libsodium"
    (
        cd "$work/libsodium"
        ./autogen.sh -s >/dev/null 2>&1
        ./configure --host=$triplet --prefix="$prefix" --disable-shared --enable-static \
            --disable-dependency-tracking CC=$triplet-gcc-posix >/dev/null
        make -j "$jobs" >/dev/null 2>&1
        make install >/dev/null
    )
}

build_libmodbus() {
    fetch_source libmodbus "$work/libmodbus"
    (
        cd "$work/libmodbus"
        ./autogen.sh >/dev/null 2>&1
        # configure finds winsock2.h and links ws2_32 itself; the programs that link the
        # static archive name ws2_32 too (cmake/GatewayLibraries.cmake).
        ./configure --host=$triplet --prefix="$prefix" --disable-shared --enable-static \
            --disable-tests --without-documentation --disable-dependency-tracking \
            CC=$triplet-gcc-posix >/dev/null
        make -j "$jobs" >/dev/null 2>&1
        make install >/dev/null
    )
}

build_openssl() {
    fetch_source openssl "$work/openssl"
    (
        cd "$work/openssl"
        # Only the two static libraries and their headers (install_dev): no programs, no
        # manual pages, no engines or modules to load at run time.
        ./Configure mingw64 no-shared no-tests --cross-compile-prefix=$triplet- CC=gcc-posix \
            --prefix="$prefix" --libdir=lib >/dev/null
        make -j "$jobs" build_libs >/dev/null 2>&1
        make install_dev >/dev/null
    )
}

build_libmosquitto() {
    fetch_source mosquitto "$work/mosquitto"
    # Only the client library's static archive: its shared one would look for the
    # threads library of a Visual Studio build; mingw's posix threads serve the archive.
    local build=$work/mosquitto-build
    cmake -S "$work/mosquitto" -B "$build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZET_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DWITH_STATIC_LIBRARIES=ON -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF \
        -DWITH_PLUGINS=OFF -DWITH_CJSON=OFF -DWITH_LIB_CPP=OFF -DDOCUMENTATION=OFF \
        -DWITH_THREADING=ON -DWITH_TLS=ON -DOPENSSL_USE_STATIC_LIBS=ON >/dev/null
    cmake --build "$build" -j "$jobs" --target libmosquitto_static >/dev/null
    install -m 644 "$build/lib/libmosquitto_static.a" "$prefix/lib/"
    install -m 644 "$work/mosquitto/include/mosquitto.h" "$work/mosquitto/include/mqtt_protocol.h" "$prefix/include/"
}

build_nanopb() {
    fetch_source nanopb "$work/nanopb"
    cmake_cross "$work/nanopb" "$work/nanopb-build" -Dnanopb_BUILD_GENERATOR=OFF -DBUILD_SHARED_LIBS=OFF
}

build_googletest() {
    cmake_cross /usr/src/googletest "$work/googletest-build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    echo "googletest $(installed_version googletest)" >> "$prefix/VERSIONS"
}

copy_nlohmann_json() {
    # Only nlohmann/: the host's /usr/include must stay off the cross include path.
    cp -r /usr/include/nlohmann "$prefix/include/"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
    echo "nlohmann-json $(installed_version nlohmann-json3-dev)" >> "$prefix/VERSIONS"
}

timed zlib build_zlib
timed libpng build_libpng
timed libjpeg-turbo build_libjpeg
timed libsodium build_libsodium
timed libmodbus build_libmodbus
timed openssl build_openssl
timed libmosquitto build_libmosquitto
timed nanopb build_nanopb
timed googletest build_googletest
timed nlohmann-json copy_nlohmann_json

rm -rf "$work"
touch "$prefix/.complete"
say "done in $((SECONDS - started)) s"
echo "$prefix"
