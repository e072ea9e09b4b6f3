#!/usr/bin/env bash
# Sets up and tears down the line of the Windows serial tests (ComPortWineTest.cpp):
#
#   serial-harness.sh start STATE_DIR TCP_PORT COM_NUMBER
#       starts serial_peer.py (listening on 127.0.0.1:TCP_PORT, its line behind
#       STATE_DIR/line) and maps COM<COM_NUMBER> of the Wine prefix to that line
#   serial-harness.sh start-simulator STATE_DIR SIMULATOR COM_NUMBER
#       starts the Linux terminal simulator SIMULATOR (zet-terminal-sim of a Linux build,
#       steady values, three journal records) and maps COM<COM_NUMBER> to its line, for
#       the tests of zet-cli.exe; exits with 77 (the tests' "skipped") when there is no
#       SIMULATOR
#   serial-harness.sh stop STATE_DIR
#       stops the peer or the simulator and removes the mapping
#
# The Wine prefix is scripts/windows/wine-env.sh's (ZET_WINE_PREFIX chooses it). The
# tests then run with ZET_SERIAL_PEER_TCP=TCP_PORT; the peer tells them the COM number.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
wine_env=$here/../../scripts/windows/wine-env.sh

case "${1:-}" in
    start)
        [ $# -eq 4 ] || { echo "usage: $0 start STATE_DIR TCP_PORT COM_NUMBER" >&2; exit 2; }
        state=$2 tcp=$3 com=$4
        mkdir -p "$state"
        if [ -f "$state/peer.pid" ]; then
            kill "$(cat "$state/peer.pid")" 2>/dev/null || true
        fi
        rm -f "$state/line"
        python3 "$here/serial_peer.py" "$tcp" "$state/line" "$com" >"$state/peer.log" 2>&1 </dev/null &
        echo $! > "$state/peer.pid"
        echo "$com" > "$state/com"
        # Bounded wait for the peer's first line.
        for _ in $(seq 100); do
            [ -L "$state/line" ] && break
            sleep 0.05
        done
        [ -L "$state/line" ] || { echo "serial-harness: the peer did not start" >&2; cat "$state/peer.log" >&2; exit 1; }
        "$wine_env" map-port "$com" "$state/line"
        ;;
    start-simulator)
        [ $# -eq 4 ] || { echo "usage: $0 start-simulator STATE_DIR SIMULATOR COM_NUMBER" >&2; exit 2; }
        state=$2 simulator=$3 com=$4
        if [ ! -x "$simulator" ]; then
            echo "serial-harness: no Linux simulator $simulator (a Linux build makes it): skipped" >&2
            exit 77
        fi
        mkdir -p "$state/ports"
        if [ -f "$state/peer.pid" ]; then
            kill "$(cat "$state/peer.pid")" 2>/dev/null || true
        fi
        rm -f "$state/ports/COM$com"
        # A sanitizer build of the simulator: its leak report at the end is not this test's.
        ASAN_OPTIONS=detect_leaks=0 "$simulator" --port "$com" --ports-dir "$state/ports" --steady --journal 3 \
            >"$state/simulator.log" 2>&1 </dev/null &
        echo $! > "$state/peer.pid"
        echo "$com" > "$state/com"
        for _ in $(seq 200); do
            [ -L "$state/ports/COM$com" ] && break
            sleep 0.05
        done
        [ -L "$state/ports/COM$com" ] || { echo "serial-harness: the simulator did not start" >&2; cat "$state/simulator.log" >&2; exit 1; }
        "$wine_env" map-port "$com" "$state/ports/COM$com"
        ;;
    stop)
        [ $# -eq 2 ] || { echo "usage: $0 stop STATE_DIR" >&2; exit 2; }
        state=$2
        if [ -f "$state/peer.pid" ]; then
            kill "$(cat "$state/peer.pid")" 2>/dev/null || true
            rm -f "$state/peer.pid"
        fi
        if [ -f "$state/com" ]; then
            "$wine_env" unmap-port "$(cat "$state/com")"
            rm -f "$state/com"
        fi
        ;;
    *)
        sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//' >&2
        exit 2
        ;;
esac
