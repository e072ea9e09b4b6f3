#!/usr/bin/env bash
# The Modbus server with ten clients on 127.0.0.1 polling ten times a second
# while images come ten times a second: read latency (p50, p99, longest) and the
# server thread's share of a core, polled and idle with the clients connected
# (bench/ModbusBench.cpp).
#   bench/modbus.sh [--build DIR] [--no-build]
# DIR defaults to build/bench-tests (a Release build with the tests' support).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build=build/bench-tests
do_build=1
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --no-build) do_build=0; shift ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
case "$build" in /*) ;; *) build=$root/$build ;; esac

if [ "$do_build" = 1 ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZET_BUILD_TESTS=ON -DZET_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" -j 2 --target zet-bench >/dev/null
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
runner=()
[ -n "${DISPLAY:-}" ] || runner=(xvfb-run -a -s "-screen 0 1280x1024x24")
"${runner[@]}" "$build/bench/zet-bench" --benchmark_filter=ModbusReads --benchmark_counters_tabular=true
