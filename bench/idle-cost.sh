#!/usr/bin/env bash
# What the configurator costs while it runs: starts the Release build under its
# own Xvfb with the terminal simulator as its peer, drives it with xdotool like
# an operator, and prints
#   - CPU in % of one core (from /proc/<pid>/stat) over windows of a few seconds:
#     no port chosen, an absent port chosen, the link at 10 images/s on each of the
#     three pages and on the charts page (the journal chart, then the live chart of
#     the last 10 minutes), and the simulator at the full line rate on each page;
#   - wake-ups a second over all its threads in the same windows: the context
#     switches, voluntary and not, of /proc/<pid>/task/*/status;
#   - lines a second on standard output with no port and with an absent port;
#   - journal records a second for a read of 500 records, and its ratio to 50
#     records/s (a 10 ms cycle with two requests a record);
#   - resident memory.
#
#   bench/idle-cost.sh [--build DIR] [--no-build] [--window SECONDS] [--windows N] [--without-charts]
#
# --without-charts leaves the charts page's states out, for a build that has no such page.
# DIR defaults to build/app (the Release build of scripts/run.sh). The machine's
# own serial devices are never touched: the configurator runs with HOME in the
# benchmark's folder and in a mount namespace of its own (unshare) where
# /sys/class/tty is empty; in that home's port folder COM1 and COM2
# are the simulators and COM3 to COM16 are reserved by links to nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=build/app
do_build=1
window=5
windows=3
charts=1
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --no-build) do_build=0; shift ;;
        --window) window=$2; shift 2 ;;
        --windows) windows=$2; shift 2 ;;
        --without-charts) charts=0; shift ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done
case "$build" in /*) ;; *) build=$root/$build ;; esac

if [ -z "${ZET_BENCH_IN_XVFB:-}" ]; then
    if [ "$do_build" = 1 ]; then
        scripts/install-deps.sh
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZET_BUILD_TESTS=OFF -DZET_BUILD_BENCH=OFF >/dev/null
        cmake --build "$build" -j 2 --target zet-configurator zet-terminal-sim >/dev/null
    fi
    ZET_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --build "$build" --no-build \
        --window "$window" --windows "$windows" $([ "$charts" = 1 ] || echo --without-charts)
fi

. "$root/bench/desktop.sh"

hz=$(getconf CLK_TCK)
now() { date +%s.%N; }
# utime + stime of a process or thread, in clock ticks (the name in parentheses may hold spaces).
ticks() { sed 's/^.*) //' "$1" | awk '{ print $12 + $13 }'; }
# Context switches of a thread so far, voluntary and not: each is the thread waking up once.
switches() { awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { s += $2 } END { print s + 0 }' "$1" 2>/dev/null || echo 0; }

# One measured window: prints "<cpu %> <stdout lines/s> <wake-ups/s>"; the per-thread
# figures (CPU %/wake-ups a second) go to $work/threads. A thread that starts within
# the window counts from zero; one that ends within it is not counted.
measure_window() {
    local pid=$1 t0 t1 c0 c1 l0 l1 w=0
    declare -A thread_before=() switches_before=()
    for task in /proc/"$pid"/task/*; do
        thread_before[$task]=$(ticks "$task/stat" 2>/dev/null || echo 0)
        switches_before[$task]=$(switches "$task/status")
    done
    t0=$(now); c0=$(ticks /proc/"$pid"/stat); l0=$(wc -l < "$work/stdout")
    sleep "$window"
    t1=$(now); c1=$(ticks /proc/"$pid"/stat); l1=$(wc -l < "$work/stdout")
    local threads="" seconds
    seconds=$(echo "$t1 - $t0" | bc)
    for task in /proc/"$pid"/task/*; do
        local after woken name
        after=$(ticks "$task/stat" 2>/dev/null) || continue
        woken=$(( $(switches "$task/status") - ${switches_before[$task]:-0} ))
        w=$((w + woken))
        name=$(cat "$task/comm" 2>/dev/null || echo "?")
        threads+=$(awk -v d=$((after - ${thread_before[$task]:-0})) -v k="$woken" -v hz="$hz" -v s="$seconds" -v n="$name" \
            'BEGIN { if (d > 0 || k > 0) printf "%s %.1f/%.0f; ", n, 100 * d / hz / s, k / s }')
    done
    echo "$threads" > "$work/threads"
    awk -v d=$((c1 - c0)) -v l=$((l1 - l0)) -v w="$w" -v hz="$hz" -v s="$seconds" \
        'BEGIN { printf "%.2f %.1f %.0f\n", 100 * d / hz / s, l / s, w / s }'
}

mean() { echo "$1" | awk -v f="$2" '{ for (i = 1; i <= NF; ++i) s += $i; printf f, s / NF }'; } # numbers, printf format

# Several windows of one state: CPU and wake-ups of each window with their means, stdout lines/s, the threads.
report() {
    local label=$1 cpus="" lines="" wakeups="" result
    for _ in $(seq "$windows"); do
        read -r cpu line wake <<< "$(measure_window "$app")"
        cpus+="$cpu "
        lines+="$line "
        wakeups+="$wake "
    done
    printf '%-34s CPU %% of one core: %s(mean %s)  wake-ups/s: %s(mean %s)  stdout lines/s: %s\n' "$label" \
        "$cpus" "$(mean "$cpus" %.2f)" "$wakeups" "$(mean "$wakeups" %.0f)" "$(mean "$lines" %.1f)"
    printf '%-34s threads in the last window (CPU %%/wake-ups a second): %s\n' "" "$(cat "$work/threads")"
}

# The charts page at the journal chart, then at the live chart (which repaints at each sample).
report_charts() { # label prefix
    [ "$charts" = 1 ] || return 0
    show_page 3
    report "$1, charts: journal"
    show_live_chart
    report "$1, charts: live 10 min"
}
sim=$build/zet-terminal-sim
"$sim" --port 1 --ports-dir "$ports" --steady --journal 500 --journal-interval 0 --journal-threshold 65535 \
    --trace "$work/trace-10hz.jsonl" >/dev/null 2>&1 &
pids+=($!)
"$sim" --port 2 --ports-dir "$ports" --steady --rate 0 >/dev/null 2>&1 &
pids+=($!)
for n in 1 2; do
    for _ in $(seq 100); do [ -e "$ports/COM$n" ] && break; sleep 0.1; done
done

start_configurator

echo "configurator: $build/zet-configurator (pid $app), ${windows} windows of ${window} s each"
report "no port chosen"
choose_port 16
report "absent port (COM16)"

choose_port 1
wait_for_device "$ports/COM1"
sleep 1
report "10 images/s, Control page"
show_page 1
report "10 images/s, Logbook page"
show_page 2
report "10 images/s, link page"
report_charts "10 images/s"
show_page 1

# Journal: records 1 to 500. The "to" slider is a bar: dragging past its right end gives the last record.
xdotool mousemove $((origin_x + 80 + 331)) $((origin_y + 212)) mousedown 1 mousemove $((origin_x + 80 + 600)) $((origin_y + 212)) mouseup 1
sleep 0.5
read_t0=$(now)
click_at $((80 + 82)) 213
c0=$(ticks /proc/"$app"/stat)
done_reading=0
for _ in $(seq 1200); do
    if grep -q '"dir":"tx".*"record":500,' "$work/trace-10hz.jsonl" 2>/dev/null; then
        done_reading=1; break
    fi
    sleep 0.1
done
read_t1=$(now)
c1=$(ticks /proc/"$app"/stat)
if [ "$done_reading" = 1 ]; then
    # From the trace ("dir record t" a line): the read's span, and how long the
    # configurator took from a record the simulator sent to its next request.
    grep -E '"name":"(ReadJournalRecord|JournalRecord)"' "$work/trace-10hz.jsonl" \
        | sed -E 's/.*"dir":"([a-z]+)".*"record":([0-9]+),.*"t":([0-9]+),.*/\1 \2 \3/' > "$work/journal"
    awk '$1 == "rx" { if (first == "") first = $3; ++requests }
         $1 == "tx" && $2 == 500 { last = $3 }
         END { rate = 500 / ((last - first) / 1000)
               printf "journal read of 500 records       %.1f records/s over %.2f s, %.2f of the 50 records/s bound, %d requests\n",
                      rate, (last - first) / 1000, rate / 50, requests }' "$work/journal"
    awk '$1 == "tx" { sent = $3 } $1 == "rx" && sent != "" { print $3 - sent }' "$work/journal" | sort -n \
        | awk '{ d[NR] = $1 } END { printf "%-34s record to next request: median %d ms, 90th percentile %d ms, longest %d ms\n",
                                           "", d[int (NR / 2)], d[int (NR * 0.9)], d[NR] }'
    awk -v d=$((c1 - c0)) -v hz="$hz" -v s="$(echo "$read_t1 - $read_t0" | bc)" \
        'BEGIN { printf "%-34s CPU %% of one core while reading: %.2f\n", "", 100 * d / hz / s }'
else
    echo "journal read of 500 records       did not finish within 120 s"
fi

show_page 0
choose_port 2
wait_for_device "$ports/COM2"
sleep 1
report "line rate, Control page"
show_page 1
report "line rate, Logbook page"
show_page 2
report "line rate, link page"
report_charts "line rate"

awk '/^VmRSS|^VmHWM/ { printf "%-34s %s %s %s\n", "resident memory", $1, $2, $3 }' /proc/"$app"/status
