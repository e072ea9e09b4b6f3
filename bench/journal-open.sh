#!/usr/bin/env bash
# Opening the largest journal export the terminal can produce: 65,535 records of
# 32 platforms (about 260 MB of text), or several such reads appended (--reads 8:
# about 2 GB), written by the program's own text functions from the simulator's
# records, then opened as the charts page opens it in a process of its own, three
# times. Prints the time, the longest step of the message thread and the peak
# resident memory of each opening against the targets (3 s for each 65,535
# records, 50 ms, 400 MB); fails when an opening misses one.
#   bench/journal-open.sh [--build DIR] [--no-build] [--records N] [--reads N]
# DIR defaults to build/bench (a Release build). The file is written once into
# DIR and kept for later runs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build=build/bench
do_build=1
records=65535
reads=1
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --no-build) do_build=0; shift ;;
        --records) records=$2; shift 2 ;;
        --reads) reads=$2; shift 2 ;;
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
[ "$reads" = 1 ] || file="$build/journal-$records-x$reads.log"
if [ ! -f "$file" ]; then
    echo "writing $file"
    "$program" write "$file.partial" "$records" "$reads"
    mv "$file.partial" "$file"
fi
echo "file: $file, $(stat -c %s "$file") bytes; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
for run in 1 2 3; do
    "$program" read "$file" || status=$?
done
exit "$status"
