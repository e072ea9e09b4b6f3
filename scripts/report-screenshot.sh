#!/usr/bin/env bash
# Refreshes the user guide's picture of the commissioning report
# (docs/images/commissioning-report.png): the report's test writes the guide's
# example (the simulator's terminal with a few changes of every outcome) as an HTML
# file, and headless Chromium shows it as a browser does, one A4 sheet at 150 dpi.
# Chromium is installed here only: the tests and CI do not need it.
#   scripts/report-screenshot.sh [test build folder, default build/test-asan]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=${1:-build/test-asan}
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

scripts/install-deps.sh --lean chromium
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZET_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs" --target zet-tests-history
rm -f "$build"/screenshots/commissioning-report*.html
with_display "$build/tests/zet-tests-history" --gtest_filter='CommissioningReport.IsStrictXmlAndStrictHtml5WithNothingToFetch'

# An A4 sheet is 794 x 1123 CSS pixels; at 1.5617 device pixels each, 1240 x 1754 (150 dpi).
mkdir -p docs/images
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor=1.5617 \
    --window-size=794,1123 --screenshot="$root/docs/images/commissioning-report.png" \
    "file://$root/$build/screenshots/commissioning-report.html"
echo "docs/images/commissioning-report.png refreshed"
