#!/usr/bin/env bash
# The Windows stage of scripts/test.sh, also run on its own:
#
#   scripts/windows/test.sh
#
#  1. installs the Debian packages of the Windows build (install-deps.sh);
#  2. finds or builds the cross-built libraries (build-deps.sh, cached);
#  3. cross-builds the programs, the test programs and the installer into build/windows
#     (package.sh);
#  4. runs the Windows tests under Wine (ctest, in wine-env.sh's prefix);
#  5. installs the installer silently (/S) into a fresh prefix, build/windows/wine-install-test,
#     and checks the installed programs, the Start-menu link and the uninstall entry in HKLM;
#  6. runs the whole-program test of the installed configurator (e2e.WindowsApplication.*
#     of the Linux build in build/test-asan, against the Linux simulator through a COM port
#     of that prefix); skipped when build/test-asan is not there;
#  7. uninstalls silently and checks that all of it is gone.
# Everything runs under one display: an Xvfb of its own when there is no DISPLAY. The
# servers of both prefixes are stopped at the end. Prints the time of each step.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

build_dir=build/windows
asan_dir=build/test-asan
install_prefix=$root/$build_dir/wine-install-test
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\zet-configurator'
wine_env=$root/scripts/windows/wine-env.sh

timings=()
step() {
    local name=$1 started=$SECONDS
    shift
    echo "== Windows: $name"
    "$@"
    timings+=("$(printf '%-32s %4d s' "$name" $((SECONDS - started)))")
    echo "== Windows: $name: $((SECONDS - started)) s"
}

# One display for the whole stage: the prefixes' servers outlive each Wine program, and
# their window processes must keep the X server they started with.
if [ -z "${DISPLAY:-}" ]; then
    scripts/windows/install-deps.sh
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

step "install-deps" scripts/windows/install-deps.sh

in_install_prefix() {
    ZET_WINE_PREFIX=$install_prefix "$wine_env" "$@"
}

stop_servers() {
    "$wine_env" stop
    in_install_prefix stop
}
trap stop_servers EXIT

# Timed on their own here; package.sh then finds them cached.
build_deps() { scripts/windows/build-deps.sh >/dev/null; }
installer=
package() { installer=$(scripts/windows/package.sh "$build_dir"); }

step "build-deps" build_deps
step "cross-build and installer" package
echo "installer: $installer ($(du -h "$installer" | cut -f1))"
step "tests under Wine" ctest --test-dir "$build_dir" --output-on-failure

# ---- The installer in a fresh prefix ------------------------------------------------

program_dir=$install_prefix/drive_c/Program\ Files/ZET\ Configurator
start_menu_link=$install_prefix/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Конфигуратор\ ЗЕТ.lnk
version=$(basename "$installer" | sed -e 's/^zet-configurator-//' -e 's/-setup\.exe$//')

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

fresh_prefix() {
    in_install_prefix stop
    rm -rf "$install_prefix"
    in_install_prefix start
}

uninstall_entry() {
    in_install_prefix wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r'
}

check_installed() {
    local files
    files=$(ls "$program_dir" | tr '\n' ' ')
    echo "installed in C:\\Program Files\\ZET Configurator: $files"
    [ "$files" = "uninstall.exe zet-access-code.exe zet-configurator.exe zet-ports.exe " ] || fail "installed files: $files"
    [ -f "$start_menu_link" ] || fail "no Start-menu link $start_menu_link"
    echo "Start-menu link: ${start_menu_link#"$install_prefix/"}"
    local entry
    entry=$(uninstall_entry) || fail "no uninstall entry $uninstall_key"
    echo "$entry" | grep -E 'DisplayVersion|UninstallString|QuietUninstallString|InstallLocation'
    echo "$entry" | grep -Eq "DisplayVersion +REG_SZ +$version\$" || fail "uninstall entry without DisplayVersion $version"
    echo "$entry" | grep -Fq 'QuietUninstallString    REG_SZ    "C:\Program Files\ZET Configurator\uninstall.exe" /S' \
        || fail "uninstall entry without its quiet uninstall command"
}

install_silently() {
    in_install_prefix wine "$installer" /S
    check_installed
}

# The uninstaller copies itself to a temporary folder, starts the copy and returns: wait
# (bounded) for the copy to finish its work.
everything_removed() {
    [ ! -e "$program_dir" ] && [ ! -e "$start_menu_link" ] && ! uninstall_entry >/dev/null
}

uninstall_silently() {
    in_install_prefix wine "$program_dir/uninstall.exe" /S
    local deadline=$((SECONDS + 60))
    until everything_removed; do
        [ $SECONDS -lt $deadline ] || fail "still installed 60 s after uninstall.exe /S: $(ls "$program_dir" 2>&1 | tr '\n' ' ')"
        sleep 0.5
    done
    echo "uninstalled: no program folder, no Start-menu link, no uninstall entry"
}

whole_program_test() {
    ZET_WINDOWS_CONFIGURATOR="$program_dir/zet-configurator.exe" ZET_WINE_PREFIX=$install_prefix \
        ctest --test-dir "$asan_dir" --output-on-failure --no-tests=error -R '^e2e\.WindowsApplication\.'
}

step "fresh prefix" fresh_prefix
step "silent install" install_silently
if [ -f "$asan_dir/CTestTestfile.cmake" ]; then
    step "whole-program test (installed)" whole_program_test
else
    echo "== Windows: whole-program test skipped: no Linux build in $asan_dir (scripts/test.sh makes it)"
fi
step "silent uninstall" uninstall_silently

echo "== Windows stage times:"
printf '   %s\n' "${timings[@]}"
