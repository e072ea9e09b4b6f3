#!/usr/bin/env bash
# Refreshes the screenshots of the user guide (docs/guide.md) from a test run: the
# whole-program tests (access prompt, main window, the Control page of an operator and
# the Logbook page with the terminal simulator), run against the Release programs of
# the package, unpacked, and the screenshot tests of the Control page (administrator mode, the
# change list before a table write, the list of backups and a calibration's confirmation),
# the link page, the charts page and the history page photograph the real program; the pictures are copied into docs/images/.
#   scripts/guide-screenshots.sh [package build folder, default build/package] [test build folder, default build/test-asan]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

release=${1:-build/package}
build=${2:-build/test-asan}
jobs=$(nproc 2>/dev/null || echo 2)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/sanitizer/lsan.supp}

with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    fi
}

scripts/package.sh "$release"
# The whole-program tests take the programs as the package installs them (beside
# their desktop entry, whose window class they compare).
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$(ls "$release"/zet-configurator_*_amd64.deb)" "$unpacked"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZET_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs" --target zet-tests-e2e zet-tests-pages zet-tests-app
rm -f "$build"/screenshots/*.png
ZET_PROGRAM_DIR="$unpacked/usr/bin" with_display "$build/tests/zet-tests-e2e"
with_display "$build/tests/zet-tests-pages" --gtest_filter='ControlScreenshot.*'
with_display "$build/tests/zet-tests-pages" --gtest_filter='ControlTableScreenshot.*'
with_display "$build/tests/zet-tests-pages" --gtest_filter='ControlCalibrationScreenshot.*'
with_display "$build/tests/zet-tests-pages" --gtest_filter='LinkHealthScreenshot.*'
with_display "$build/tests/zet-tests-pages" --gtest_filter='ChartsScreenshot.*'
with_display "$build/tests/zet-tests-pages" --gtest_filter='HistoryScreenshot.*'
with_display "$build/tests/zet-tests-app" --gtest_filter='MessageLogScreenshot.*'
with_display "$build/tests/zet-tests-app" --gtest_filter='GatewayScreenshot.*'
cp "$build/screenshots/linkhealth-line-rate.png" "$build/screenshots/link-health.png"

mkdir -p docs/images
for shot in access-prompt main-window login-operator control-operator control-admin control-changes control-restore control-calibration logbook link-health charts-journal charts-platform charts-live history message-log gateway; do
    cp "$build/screenshots/$shot.png" docs/images/
    grep -q "images/$shot.png" docs/guide.md || { echo "docs/guide.md does not show images/$shot.png"; exit 1; }
done
echo "docs/images/ refreshed; see: git status docs/images"
