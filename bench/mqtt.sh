#!/usr/bin/env bash
# The MQTT bridge against Debian's mosquitto on loopback (bench/mqtt/MqttBench.cpp):
# an image to its publish as a subscriber receives it at 10 images a second (p50,
# p99), the line's rate (100 images a second: each topic at its configured rate,
# no backlog), and the bridge's CPU share at 10 images a second.
#   bench/mqtt.sh [--build DIR] [--no-build] [SECONDS]
# DIR defaults to build/bench-mqtt (a Release build); SECONDS a phase, 20 unless given.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build=build/bench-mqtt
do_build=1
seconds=20
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --no-build) do_build=0; shift ;;
        *) seconds=$1; shift ;;
    esac
done
case "$build" in /*) ;; *) build=$root/$build ;; esac

if [ "$do_build" = 1 ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZET_BUILD_TESTS=OFF -DZET_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" -j 2 --target zet-mqtt-bench >/dev/null
fi
"$build/bench/zet-mqtt-bench" "$seconds"
