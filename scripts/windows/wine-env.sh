#!/usr/bin/env bash
# A private Wine prefix for running the Windows programs and tests.
#
#   scripts/windows/wine-env.sh start                  make the prefix if needed, start its server
#   scripts/windows/wine-env.sh map-port N PATH        COM<N> is the serial device PATH (a pty or a
#                                                      link to one); restarts the server to apply it
#   scripts/windows/wine-env.sh unmap-port N           COM<N> no longer exists in the prefix
#   scripts/windows/wine-env.sh wine PROGRAM [ARG...]  starts the prefix if needed and runs PROGRAM
#                                                      in it (the toolchain file's emulator); the
#                                                      program's exit status is passed on
#   scripts/windows/wine-env.sh run COMMAND [ARG...]   runs COMMAND in the prefix's environment
#   scripts/windows/wine-env.sh env                    prints export lines: eval "$(… env)"
#   scripts/windows/wine-env.sh stop                   stops everything of the prefix (wineserver -k)
#
# ZET_WINE_PREFIX chooses the prefix folder (default
# ${XDG_CACHE_HOME:-$HOME/.cache}/zet-configurator/wine/default). A prefix is made once
# (about 15 s) and reused; it is made again when the Wine version changes. The user's
# Desktop, Documents and the like are folders inside the prefix, not links to the home
# folder, so that what a program writes there stays in the prefix.
#
# The server is started persistent and detached from the caller's pipes: Wine's own
# services would otherwise hold them open, and a caller that waits for the end of its
# pipes (ctest, a $(…) substitution) would hang.
#
# Wine's mount manager gives every serial device of the machine it can open (/dev/ttyS0,
# the system console on these machines, among them) a COM number of its own. Run as root,
# it can open them all; the server and Wine's services then start in a mount namespace of
# their own in which the machine's serial devices are /dev/null, so COM ports lead only
# where map-port puts them. (Another user cannot open them, and nothing needs hiding.)
set -euo pipefail

prefix=${ZET_WINE_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zet-configurator/wine/default}

export WINEPREFIX=$prefix
export WINEARCH=win64
export WINEDEBUG=-all
# No prompts to install Mono or Gecko: the programs need neither. No menu builder: the
# Start-menu links an installer makes stay in the prefix, out of the desktop's menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

detached() {
    "$@" >/dev/null 2>&1 </dev/null
}

wine_version() {
    wine --version 2>/dev/null | head -n 1
}

# Runs a command with the machine's serial devices hidden when root could open them.
without_machine_ports() {
    if [ "$(id -u)" -ne 0 ]; then
        "$@"
        return
    fi
    unshare --mount --propagation private sh -c '
        for device in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
            [ -e "$device" ] && mount --bind /dev/null "$device"
        done
        exec "$@"' hide-ports "$@"
}

start_server() {
    without_machine_ports sh -c 'wineserver -p; wine wineboot' >/dev/null 2>&1 </dev/null
}

ports_key='HKLM\Software\Wine\Ports'

# Wine's mount manager makes the links of the registry's ports when the server starts.
restart_server() {
    detached wineserver -k || true
    detached wineserver -w || true
    start_server
}

set_port() {
    detached wine reg add "$ports_key" /v "COM$1" /t REG_SZ /d "$2" /f
}

# Wine makes the user's Desktop, Documents, Downloads... links to the Unix home folder;
# programs under test would write there. Each becomes an empty folder of the prefix's own.
own_user_folders() {
    local link
    for link in "$prefix"/drive_c/users/*/*; do
        if [ -L "$link" ]; then
            rm "$link"
            mkdir "$link"
        fi
    done
}

# What the stamp holds: the Wine version the prefix was made with, and how it was laid out.
prefix_stamp() {
    echo "$(wine_version); own user folders"
}

ensure_prefix() {
    local stamp=$prefix/.zet-wine-version
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(prefix_stamp)" ]; then
        return
    fi
    detached wineserver -k || true
    rm -rf "$prefix"
    mkdir -p "$prefix"
    without_machine_ports wineboot -i >/dev/null 2>&1 </dev/null
    detached wineserver -w
    own_user_folders
    start_server
    prefix_stamp > "$stamp"
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
    start)
        ensure_prefix
        start_server
        ;;
    map-port)
        [ $# -eq 2 ] || { echo "usage: $0 map-port N PATH" >&2; exit 2; }
        ensure_prefix
        start_server
        set_port "$1" "$2"
        restart_server
        ;;
    unmap-port)
        [ $# -eq 1 ] || { echo "usage: $0 unmap-port N" >&2; exit 2; }
        ensure_prefix
        start_server
        detached wine reg delete "$ports_key" /v "COM$1" /f || true
        rm -f "$prefix/dosdevices/com$1"
        restart_server
        ;;
    wine)
        ensure_prefix
        start_server
        exec wine "$@"
        ;;
    run)
        [ $# -gt 0 ] || { echo "usage: $0 run COMMAND [ARG...]" >&2; exit 2; }
        exec "$@"
        ;;
    env)
        printf 'export WINEPREFIX=%q WINEARCH=%q WINEDEBUG=%q WINEDLLOVERRIDES=%q\n' \
            "$WINEPREFIX" "$WINEARCH" "$WINEDEBUG" "$WINEDLLOVERRIDES"
        ;;
    stop)
        detached wineserver -k || true
        ;;
    *)
        sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//' >&2
        exit 2
        ;;
esac
