#!/usr/bin/env bash
# The journal read from the simulator through a pseudo-terminal, as the program
# does it (the window's frame dispatcher, the Logbook page and its read on the
# real message loop), for each way the terminal and the adapter hold answers up.
# Prints records a second, their ratio to the line's 1,666 records a second, the
# requests a record, the status images a second during the read and the longest
# the message thread was held, one row a case (bench/JournalReadBench.cpp).
#   bench/journal-read.sh [--build DIR] [--no-build] [--filter REGEX]
# DIR defaults to build/bench-tests (a Release build with the tests' support).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build=build/bench-tests
do_build=1
filter=JournalReadFromTheSimulator
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --no-build) do_build=0; shift ;;
        --filter) filter=$2; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
case "$build" in /*) ;; *) build=$root/$build ;; esac

if [ "$do_build" = 1 ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZET_BUILD_TESTS=ON -DZET_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" -j 2 --target zet-bench zet-terminal-sim >/dev/null
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
runner=()
[ -n "${DISPLAY:-}" ] || runner=(xvfb-run -a -s "-screen 0 1280x1024x24")
"${runner[@]}" "$build/bench/zet-bench" --benchmark_filter="$filter" --benchmark_counters_tabular=true
