#!/usr/bin/env bash
# Opening the largest journal export the terminal can produce: 65,535 records of
# 32 platforms (about 200 MB of text), written by the program's own text
# functions from the simulator's records, then read by the export reader in a
# process of its own, three times. Prints the time and the peak resident memory
# of each read against the targets (3 s, 150 MB); fails when a read misses one.
#   bench/journal-open.sh [--build DIR] [--no-build] [--records N]
# DIR defaults to build/bench (a Release build). The file is written once into
# DIR and kept for later runs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build=build/bench
do_build=1
records=65535
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --no-build) do_build=0; shift ;;
        --records) records=$2; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
case "$build" in /*) ;; *) build=$root/$build ;; esac

if [ "$do_build" = 1 ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZET_BUILD_TESTS=OFF -DZET_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" -j 2 --target zet-journal-bench >/dev/null
fi
program="$build/bench/zet-journal-bench"
file="$build/journal-$records.log"
if [ ! -f "$file" ]; then
    echo "writing $file"
    "$program" write "$file.partial" "$records"
    mv "$file.partial" "$file"
fi
echo "file: $file, $(stat -c %s "$file") bytes; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
for run in 1 2 3; do
    "$program" read "$file" || status=$?
done
exit "$status"
