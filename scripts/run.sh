#!/usr/bin/env bash
# Builds the configurator and starts it against the built-in terminal
# simulator, which is published as COM1 (or the first free number after it) and
# stopped when the configurator closes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/app
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZET_BUILD_TESTS=OFF -DZET_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

simulator_pid=""
stop_simulator() {
    if [ -n "$simulator_pid" ] && kill -0 "$simulator_pid" 2>/dev/null; then
        kill -TERM "$simulator_pid" 2>/dev/null || true
        wait "$simulator_pid" 2>/dev/null || true
    fi
}
trap stop_simulator EXIT INT TERM

# The simulator takes no number that names a serial device of this computer (a
# built-in COM1 is common): without --port among the options, the first number
# from 1 to 16 that it takes is used.
settings_folder=${XDG_CONFIG_HOME:-$HOME/.config}/zet-configurator
published() { # the simulator of pid $1 published COM$2 as its pseudo-terminal
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || return 1
        case "$(readlink "$settings_folder/ports/COM$2" 2>/dev/null)" in /dev/pts/*) return 0 ;; esac
        sleep 0.1
    done
    return 1
}
if [ -x "$build/zet-terminal-sim" ]; then
    case " $* " in
        *" --port "*)
            "$build/zet-terminal-sim" "$@" &
            simulator_pid=$!
            echo "Terminal simulator starting (choose the COM number it prints on the Control page)." ;;
        *)
            for port in $(seq 1 16); do
                "$build/zet-terminal-sim" --port "$port" "$@" &
                simulator_pid=$!
                if published "$simulator_pid" "$port"; then
                    echo "Terminal simulator on COM$port: choose \"COM$port\" on the Control page."
                    break
                fi
                stop_simulator
                simulator_pid=""
            done ;;
    esac
fi

if [ -n "${DISPLAY:-}" ]; then
    "$build/zet-configurator"
else
    echo "No DISPLAY: starting the configurator under Xvfb (nothing will be visible)."
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/zet-configurator"
fi
