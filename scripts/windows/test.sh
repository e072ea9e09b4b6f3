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
#  5. checks that the version is the same everywhere: the project's, the installer's and
#     the portable zip's names, the version information of the installer and the programs;
#  6. installs the installer silently only for the user (/S /CurrentUser) into a fresh
#     prefix, build/windows/wine-install-test, and checks what it added: the files in
#     %LOCALAPPDATA%\Programs\ZET Configurator, the two Start-menu links (the program's
#     starting in Documents\Конфигуратор ЗЕТ), the uninstall entry in HKCU, and nothing
#     outside the user's profile and nothing in HKLM;
#  7. runs the whole-program test of the installed configurator (e2e.WindowsApplication.*
#     of the Linux build in build/test-asan, against the Linux simulator through a COM port
#     of that prefix); skipped when build/test-asan is not there;
#  8. uninstalls silently and checks that the prefix's files are as before the install (the
#     user's files in Documents and in the settings folder, such as the history the
#     whole-program test made, stay) and the entry is gone; then the same round for all users (/S /AllUsers: Program Files,
#     HKLM), without the whole-program test; neither install makes the gateway's task, which a
#     third round only for the user chooses (/Gateway=COM17): the task is there, naming
#     zet-cli.exe gateway COM17, and the uninstall deletes it;
#  9. unpacks the portable zip into a folder of a second fresh prefix,
#     build/windows/wine-portable-test, and runs the whole-program test against it.
# Everything runs under one display: an Xvfb of its own when there is no DISPLAY. The
# servers of the prefixes are stopped at the end. Prints the time of each step.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

build_dir=build/windows
asan_dir=build/test-asan
install_prefix=$root/$build_dir/wine-install-test
portable_prefix=$root/$build_dir/wine-portable-test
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

in_portable_prefix() {
    ZET_WINE_PREFIX=$portable_prefix "$wine_env" "$@"
}

stop_servers() {
    "$wine_env" stop
    in_install_prefix stop
    in_portable_prefix stop
}
trap stop_servers EXIT

# Timed on their own here; package.sh then finds them cached.
build_deps() { scripts/windows/build-deps.sh >/dev/null; }
installer=
package() { installer=$(scripts/windows/package.sh "$build_dir"); }

step "build-deps" build_deps
step "cross-build and installer" package
echo "installer: $installer ($(du -h "$installer" | cut -f1))"
# A test program that Wine fails to start (seen once: the case "failed" in 0.02 s, with
# no output at all, where every case takes a quarter of a second to start) is run once
# more; a case that fails by itself fails both times.
step "tests under Wine" ctest --test-dir "$build_dir" --output-on-failure --repeat until-pass:2

# ---- The version, the same everywhere ---------------------------------------------

portable=$(cat "$build_dir/windows/portable-path")
version=$(basename "$installer" | sed -e 's/^zet-configurator-//' -e 's/-setup\.exe$//')

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# project(... VERSION x.y), which the Debian package's version starts with too, gives
# x.y.0 to the Windows files; the fixed version numbers add a fourth part, 0.
check_versions() {
    local project expected file
    project=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
    expected=$project.0
    echo "project $project: Windows version $expected"
    [ "$version" = "$expected" ] || fail "installer $installer: version $version, not $expected"
    [ "$(basename "$portable")" = "zet-configurator-$expected-windows-portable.zip" ] || fail "portable zip $portable: not version $expected"
    # The programs as shipped: the staged folder that the installer and the zip hold.
    for file in "$installer" "$build_dir"/windows/stage/ZET\ Configurator/*.exe; do
        local found
        found=$(scripts/windows/file-version.py "$file" | tr '\n' ' ')
        echo "$(basename "$file"): $found"
        [ "$found" = "FILEVERSION $expected.0 PRODUCTVERSION $expected.0 FileVersion $expected ProductVersion $expected " ] \
            || fail "$file: version information is not $expected"
    done
}

step "versions" check_versions

# ---- Installing, in a fresh prefix ------------------------------------------------

wine_user=$(id -un)
profile=drive_c/users/$wine_user
work_folder_name="Конфигуратор ЗЕТ"
settings_folder_name=zet-configurator # %APPDATA%\zet-configurator: the history of changes, the access code
menu_folder_name="Конфигуратор ЗЕТ"
uninstall_subkey='Software\Microsoft\Windows\CurrentVersion\Uninstall\zet-configurator'

# What a mode installs where (paths relative to the prefix, Windows paths as the program
# sees them, the registry root of its entry).
use_mode() {
    mode=$1
    case "$mode" in
        CurrentUser)
            program_dir_in_prefix="$profile/AppData/Local/Programs/ZET Configurator"
            program_dir_windows="C:\\users\\$wine_user\\AppData\\Local\\Programs\\ZET Configurator"
            menu_dir_in_prefix="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$menu_folder_name"
            start_in_windows="C:\\users\\$wine_user\\Documents\\$work_folder_name"
            uninstall_key="HKCU\\$uninstall_subkey"
            other_uninstall_key="HKLM\\$uninstall_subkey"
            ;;
        AllUsers)
            program_dir_in_prefix="drive_c/Program Files/ZET Configurator"
            program_dir_windows="C:\\Program Files\\ZET Configurator"
            menu_dir_in_prefix="drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$menu_folder_name"
            start_in_windows=$program_dir_windows
            uninstall_key="HKLM\\$uninstall_subkey"
            other_uninstall_key="HKCU\\$uninstall_subkey"
            ;;
    esac
    program_dir=$install_prefix/$program_dir_in_prefix
    start_menu_link="$install_prefix/$menu_dir_in_prefix/Конфигуратор ЗЕТ.lnk"
    guide_link="$install_prefix/$menu_dir_in_prefix/Руководство пользователя.lnk"
}

fresh_prefix() {
    ZET_WINE_PREFIX=$1 "$wine_env" stop
    rm -rf "$1"
    ZET_WINE_PREFIX=$1 "$wine_env" start
}

# The prefix's files, outside Wine's own system folder and the temporary folders; the
# user's files in Documents\Конфигуратор ЗЕТ and the settings folder (the history of
# changes, the access code) are theirs, not the installation's.
snapshot() {
    (cd "$install_prefix" && find drive_c -path drive_c/windows -prune -o -path "$profile/Temp" -prune \
        -o -path "$profile/AppData/Local/Temp" -prune -o -path "$profile/Documents/$work_folder_name/*" -prune \
        -o -path "$profile/AppData/Roaming/$settings_folder_name/*" -prune -o -print) | sort
}

# The gateway's logon task of the user, as Wine's scheduler keeps it (C:\windows\system32\tasks).
gateway_task=$install_prefix/drive_c/windows/system32/tasks/"Шлюз SCADA Конфигуратора ЗЕТ ($wine_user)"

uninstall_entry() {
    in_install_prefix wine reg query "$1" 2>/dev/null | tr -d '\r'
}

# Does the .lnk file hold this path? A link keeps its target in the ANSI code page (and
# in UTF-16 when that cannot spell it) and its "Start in" in UTF-16.
link_holds() {
    /usr/bin/python3 -c 'import sys; link = open(sys.argv[1], "rb").read()
sys.exit(all(sys.argv[2].encode(e) not in link for e in ("utf-16-le", "utf-8")))' "$1" "$2"
}

# What the installation added to the prefix, as the paths it should have added.
expected_additions() {
    local staged=$build_dir/windows/stage/ZET\ Configurator
    {
        [ "$mode" = CurrentUser ] && echo "$profile/AppData/Local/Programs" && echo "$profile/Documents/$work_folder_name"
        echo "$program_dir_in_prefix"
        echo "$program_dir_in_prefix/uninstall.exe"
        (cd "$staged" && find . -mindepth 1) | sed -e "s|^\\.|$program_dir_in_prefix|"
        echo "$menu_dir_in_prefix"
        echo "$menu_dir_in_prefix/Конфигуратор ЗЕТ.lnk"
        echo "$menu_dir_in_prefix/Руководство пользователя.lnk"
    } | sort
}

check_installed() {
    local added
    added=$(comm -13 <(echo "$before_install") <(snapshot))
    echo "added to the prefix:"
    echo "$added" | grep -v '/guide/images/' | sed 's/^/   /'
    [ "$added" = "$(expected_additions)" ] || fail "the installation added other files than its own: $(diff <(expected_additions) <(echo "$added") | grep '^[<>]' | tr '\n' ' ')"
    [ -z "$(comm -23 <(echo "$before_install") <(snapshot))" ] || fail "the installation removed files"

    link_holds "$start_menu_link" "$program_dir_windows\\zet-configurator.exe" || fail "the program's link does not lead to $program_dir_windows"
    link_holds "$start_menu_link" "$start_in_windows" || fail "the program's link does not start in $start_in_windows"
    link_holds "$guide_link" "$program_dir_windows\\guide\\guide.html" || fail "the guide's link does not lead to the guide"
    echo "links: the program (starting in $start_in_windows) and the guide"

    local entry
    entry=$(uninstall_entry "$uninstall_key") || fail "no uninstall entry $uninstall_key"
    echo "$entry" | grep -E 'DisplayVersion|InstallLocation|QuietUninstallString'
    echo "$entry" | grep -Eq "DisplayVersion +REG_SZ +$version\$" || fail "uninstall entry without DisplayVersion $version"
    echo "$entry" | grep -Fq "InstallLocation    REG_SZ    $program_dir_windows" || fail "uninstall entry without InstallLocation $program_dir_windows"
    echo "$entry" | grep -Fq "QuietUninstallString    REG_SZ    \"$program_dir_windows\\uninstall.exe\" /S" \
        || fail "uninstall entry without its quiet uninstall command"
    ! uninstall_entry "$other_uninstall_key" >/dev/null || fail "an uninstall entry in $other_uninstall_key as well"
}

install_silently() {
    use_mode "$1"
    before_install=$(snapshot)
    in_install_prefix wine "$installer" /S "/$mode"
    check_installed
    [ ! -e "$gateway_task" ] || fail "the gateway's task was made without being chosen"
    echo "no gateway task (not chosen)"
}

# Chosen, the component makes the user's logon task (Wine keeps its description, which
# names the command, but not its action) and notes it in the uninstall entry.
install_with_gateway() {
    use_mode CurrentUser
    before_install=$(snapshot)
    in_install_prefix wine "$installer" /S /CurrentUser /Gateway=COM17
    check_installed
    [ -f "$gateway_task" ] || fail "no gateway task $gateway_task"
    local described
    described=$(cat "$gateway_task") # Wine writes it in UTF-8
    grep -Fq "(zet-cli.exe gateway COM17 --modbus 127.0.0.1:502)" <<< "$described" || fail "the gateway's task does not name zet-cli.exe gateway COM17: $described"
    uninstall_entry "$uninstall_key" | grep -q 'GatewayTask' || fail "the uninstall entry does not note the gateway's task"
    echo "gateway task: $(basename "$gateway_task"), zet-cli.exe gateway COM17 --modbus 127.0.0.1:502 at the user's logon"
}

# The prefix's files as they should be after the uninstall: as before the install, but the
# user's own files in Documents\Конфигуратор ЗЕТ and in the settings folder stay, and
# with them their folders.
expected_after_uninstall() {
    {
        echo "$before_install"
        if [ -n "$(ls -A "$install_prefix/$profile/Documents/$work_folder_name" 2>/dev/null)" ]; then
            echo "$profile/Documents/$work_folder_name"
        fi
        if [ -d "$install_prefix/$profile/AppData/Roaming/$settings_folder_name" ]; then
            echo "$profile/AppData/Roaming/$settings_folder_name"
        fi
    } | sort -u
}

# The uninstaller copies itself to a temporary folder, starts the copy and returns: wait
# (bounded) for the copy to finish its work.
back_as_before() {
    [ ! -e "$program_dir" ] && [ "$(snapshot)" = "$(expected_after_uninstall)" ] && ! uninstall_entry "$uninstall_key" >/dev/null
}

uninstall_silently() {
    in_install_prefix wine "$program_dir/uninstall.exe" /S
    local deadline=$((SECONDS + 60))
    until back_as_before; do
        [ $SECONDS -lt $deadline ] || fail "60 s after uninstall.exe /S, the prefix differs from before the install: $(diff <(expected_after_uninstall) <(snapshot) | grep '^[<>]' | tr '\n' ' ')"
        sleep 0.5
    done
    [ ! -e "$gateway_task" ] || fail "the uninstall left the gateway's task"
    echo "uninstalled ($mode): the prefix's files are as before the install (the user's own files in Documents and the settings folder aside), no uninstall entry"
}

whole_program_test() {
    ZET_WINDOWS_CONFIGURATOR="$1" ZET_WINE_PREFIX=$2 \
        ctest --test-dir "$asan_dir" --output-on-failure --no-tests=error -R '^e2e\.WindowsApplication\.'
}

have_linux_build() {
    [ -f "$asan_dir/CTestTestfile.cmake" ] && return 0
    echo "== Windows: whole-program test skipped: no Linux build in $asan_dir (scripts/test.sh makes it)"
    return 1
}

step "fresh prefix (installer)" fresh_prefix "$install_prefix"
step "install only for the user" install_silently CurrentUser
if have_linux_build; then
    step "whole-program test (installed)" whole_program_test "$program_dir/zet-configurator.exe" "$install_prefix"
fi
step "uninstall (only for the user)" uninstall_silently
step "install for all users" install_silently AllUsers
step "uninstall (all users)" uninstall_silently
step "install with the gateway task" install_with_gateway
step "uninstall (with the gateway task)" uninstall_silently

# ---- The portable zip, unpacked into a folder of a fresh prefix ----------------------

portable_folder=$portable_prefix/drive_c/Флешка
unpack_portable() {
    mkdir -p "$portable_folder"
    /usr/bin/python3 -m zipfile -e "$portable" "$portable_folder"
    local unpacked staged
    unpacked=$(cd "$portable_folder" && find . | sort)
    staged=$(cd "$build_dir/windows/stage" && find "./ZET Configurator" | sort | sed '1i .')
    [ "$unpacked" = "$staged" ] || fail "the portable zip holds other files than the staged folder"
    echo "unpacked into C:\\Флешка\\ZET Configurator: $(ls "$portable_folder/ZET Configurator" | tr '\n' ' ')"
}

step "fresh prefix (portable)" fresh_prefix "$portable_prefix"
step "portable zip" unpack_portable
if have_linux_build; then
    step "whole-program test (portable)" whole_program_test "$portable_folder/ZET Configurator/zet-configurator.exe" "$portable_prefix"
fi

echo "== Windows stage times:"
printf '   %s\n' "${timings[@]}"
