#!/usr/bin/env bash
# Sets up and tears down the line of the Windows serial tests (ComPortWineTest.cpp):
#
#   serial-harness.sh start STATE_DIR TCP_PORT COM_NUMBER
#       starts serial_peer.py (listening on 127.0.0.1:TCP_PORT, its line behind
#       STATE_DIR/line) and maps COM<COM_NUMBER> of the Wine prefix to that line
#   serial-harness.sh stop STATE_DIR
#       stops the peer and removes the mapping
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
