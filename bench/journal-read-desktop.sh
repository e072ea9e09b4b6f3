#!/usr/bin/env bash
# A read of the whole journal in the real configurator: its window under an Xvfb
# of its own, the simulator (65,535 records, answers 1 ms after each request,
# behind an adapter that hands bytes on every millisecond) as its peer, driven
# with xdotool like an operator: the Logbook page, the range 1 to the last, "Читать
# записи". Prints the read's time and records a second from the simulator's
# trace (first request to last record sent), the requests sent, and the export
# file's records once the configurator has finished it.
#   bench/journal-read-desktop.sh [--build DIR] [--no-build] [--records N]
# DIR defaults to build/app (a Release build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=build/app
do_build=1
records=65535
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --no-build) do_build=0; shift ;;
        --records) records=$2; shift 2 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done
case "$build" in /*) ;; *) build=$root/$build ;; esac

if [ -z "${ZET_BENCH_IN_XVFB:-}" ]; then
    if [ "$do_build" = 1 ]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZET_BUILD_TESTS=OFF -DZET_BUILD_BENCH=OFF >/dev/null
        cmake --build "$build" -j 2 --target zet-configurator zet-terminal-sim >/dev/null
    fi
    ZET_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --build "$build" --no-build --records "$records"
fi

. "$root/bench/desktop.sh"

trace=$work/trace.jsonl
"$build/zet-terminal-sim" --port 1 --ports-dir "$ports" --steady --journal "$records" --journal-limit 65535 --journal-interval 0 \
    --journal-threshold 65535 --answer-latency 1 --adapter-latency 1 --trace "$trace" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 600); do [ -e "$ports/COM1" ] && break; sleep 0.1; done

start_configurator
choose_port 1
wait_for_device "$ports/COM1"
sleep 1
show_page 1
# The "to" slider is a bar: dragging past its right end gives the last record.
xdotool mousemove $((origin_x + 80 + 331)) $((origin_y + 212)) mousedown 1 mousemove $((origin_x + 80 + 600)) $((origin_y + 212)) mouseup 1
sleep 0.5
click_at $((80 + 82)) 213

last_sent="\"dir\":\"tx\".*\"record\":$records,"
done_reading=0
for _ in $(seq 3000); do # at most 300 s
    if tail -n 40 "$trace" | grep -q "$last_sent"; then done_reading=1; break; fi
    sleep 0.1
done
if [ "$done_reading" = 0 ]; then
    echo "the read of $records records did not finish within 300 s"
    exit 1
fi
first_ms=$(grep -m1 '"name":"ReadJournalRecord"' "$trace" | sed -E 's/.*"t":([0-9]+).*/\1/')
last_ms=$(grep "$last_sent" "$trace" | tail -n 1 | sed -E 's/.*"t":([0-9]+).*/\1/')
requests=$(grep -c '"name":"ReadJournalRecord"' "$trace")
awk -v n="$records" -v a="$first_ms" -v b="$last_ms" -v r="$requests" 'BEGIN {
    s = (b - a) / 1000; printf "journal read of %d records in the window: %.1f s, %.0f records/s, %.2f of the line (1,666 records/s), %d requests\n", n, s, n / s, n / s / 1666.7, r }'

# The export: the newest .log in the configurator's working folder, once its size stays put.
file=""
for _ in $(seq 100); do
    file=$(ls -t "$work"/*.log 2>/dev/null | head -n 1 || true)
    [ -n "$file" ] && size=$(stat -c %s "$file") && sleep 0.5 && [ "$(stat -c %s "$file")" = "$size" ] && break
    sleep 0.1
done
echo "export file: $(basename "$file"), $(stat -c %s "$file") bytes, $(grep -c '^[0-9]\{4\}-[0-9][0-9]-[0-9][0-9] ' "$file") records"
