#!/usr/bin/env bash
# Builds the configurator and starts it against the built-in terminal
# simulator, which is published as COM1 and stopped when the configurator closes.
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

if [ -x "$build/zet-terminal-sim" ]; then
    "$build/zet-terminal-sim" --port 1 "$@" &
    simulator_pid=$!
    echo "Terminal simulator starting (choose the COM number it prints on the Control page)."
fi

if [ -n "${DISPLAY:-}" ]; then
    "$build/zet-configurator"
else
    echo "No DISPLAY: starting the configurator under Xvfb (nothing will be visible)."
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/zet-configurator"
fi
