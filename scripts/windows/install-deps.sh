#!/usr/bin/env bash
# Installs the Debian packages the Windows build needs on top of scripts/install-deps.sh:
# the cross compiler, what the cross-built dependencies are made with (source packages,
# autotools, nasm for libjpeg-turbo's SIMD code, perl for OpenSSL's configuration, nanopb's
# generator for the Sparkplug payloads; the gateway's libraries for their copyright files
# in the notices), Wine to run the Windows programs and
# tests (without its recommendations: fonts, Mono, Gecko helpers, 32-bit libraries),
# python3 for the serial tests' pseudo-terminal peer, mbpoll to read the Windows gateway, NSIS for the installer, the tools
# that make the application icon and python3-markdown for the user guide's HTML page. Skips what is installed; uses sudo when not root.
set -euo pipefail

exec "$(dirname "$0")/../install-deps.sh" --lean \
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev \
    cmake ninja-build ccache pkg-config dpkg-dev \
    autoconf automake libtool make nasm perl nanopb libmodbus5 libmosquitto1 libssl3 \
    googletest nlohmann-json3-dev \
    wine64 wine python3 mbpoll xvfb xauth \
    nsis librsvg2-bin imagemagick python3-markdown
