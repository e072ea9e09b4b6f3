#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test, the whole-program tests once more under openbox; then builds the Debian package and checks it (lintian, the
# validators, the unpacked programs under Xvfb; skip with ZET_SKIP_PACKAGE=1);
# then the Windows stage, scripts/windows/test.sh: the mingw-w64 cross-build, the
# installer and the portable zip, the Windows tests under Wine, silent installs (only
# for the user, with the whole-program test of the installed configurator, and for all
# users) into a fresh Wine prefix and silent uninstalls, the whole-program test of the
# portable zip in another (skip with ZET_SKIP_WINDOWS=1); then the thread-using tests again
# under ThreadSanitizer. Tests that need a display run under Xvfb when there is
# no DISPLAY.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/sanitizer/lsan.supp}
export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$root/tests/sanitizer/tsan.supp:halt_on_error=1:second_deadlock_stack=1}

with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    fi
}

build_and_test() {
    local dir=$1; shift
    local regex=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    if [ -n "$regex" ]; then
        with_display ctest --test-dir "$dir" --output-on-failure -R "$regex"
    else
        with_display ctest --test-dir "$dir" --output-on-failure
    fi
}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: all tests"
build_and_test build/test-asan "" -DZET_SANITIZE=ON
# The whole program once more with a window manager, as on the panel PCs (the
# access-mode cases that assume none have their own openbox variants).
echo "== The whole-program tests under openbox"
with_display scripts/with-openbox.sh build/test-asan/tests/zet-tests-e2e --gtest_filter='-Prompt/AccessMode.*'

if [ "${ZET_SKIP_PACKAGE:-0}" != "1" ]; then
    echo "== Debian package: Release build, lintian, validators, the unpacked programs"
    package_start=$(date +%s)
    scripts/package.sh build/package
    scripts/check-package.sh "$(ls build/package/zet-configurator_*_amd64.deb)" build/test-asan
    echo "== Debian package stage: $(( $(date +%s) - package_start )) s"
fi

if [ "${ZET_SKIP_WINDOWS:-0}" != "1" ]; then
    echo "== Windows: cross-build, installer and portable zip, tests under Wine, silent installs and uninstalls, the portable zip"
    windows_start=$(date +%s)
    scripts/windows/test.sh
    echo "== Windows stage: $(( $(date +%s) - windows_start )) s"
fi

if [ "${ZET_SKIP_TSAN:-0}" != "1" ]; then
    echo "== ThreadSanitizer: tests of the threaded parts"
    build_and_test build/test-tsan "^(app|link|history|journal|models|gateway|cli)\\.|^pages\\.(Control|Link|Logbook)" -DZET_TSAN=ON -DZET_BUILD_BENCH=OFF
fi
