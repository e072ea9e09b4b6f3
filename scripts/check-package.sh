#!/usr/bin/env bash
# Checks a built Debian package the way a user's machine meets it:
#   scripts/check-package.sh PACKAGE.deb TEST-BUILD-FOLDER
# lintian (errors fail), the desktop entry, the AppStream metadata and the manual pages
# through their validators, then the unpacked configurator and simulator under Xvfb
# (the whole-program test of TEST-BUILD-FOLDER run against the unpacked programs:
# the main window appears, the chosen port opens and the platforms arrive).
set -euo pipefail
deb=$1
tests=$2

with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    fi
}

echo "-- package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
echo "-- lintian"
lintian --fail-on error "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

echo "-- desktop entry, AppStream metadata, manual pages"
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
for page in "$root"/usr/share/man/man1/*.1.gz; do
    errors=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null || echo "man failed")
    if [ -n "$errors" ]; then
        echo "$(basename "$page"): $errors"
        exit 1
    fi
    echo "$(basename "$page"): renders"
done
for program in zet-configurator zet-terminal-sim zet-ports zet-access-code; do
    test -x "$root/usr/bin/$program" || { echo "missing /usr/bin/$program"; exit 1; }
done

echo "-- the unpacked configurator with the unpacked simulator"
ZET_PROGRAM_DIR="$root/usr/bin" with_display "$tests/tests/zet-tests-e2e" \
    --gtest_filter='Application.OperatorChoosesTheSimulatorsPortAndSeesThePlatforms'
