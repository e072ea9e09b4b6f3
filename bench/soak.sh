#!/usr/bin/env bash
# A long run as a shift would make it: the configurator on the simulator at the
# full line rate with line faults (damaged images, junk between frames), the live
# chart of the last 60 minutes shown, and the program's wall clock stepped back
# and forth during the run (libfaketime, the monotonic clock left alone, as when
# a user or a time service sets the computer's clock). Prints the resident memory
# at the start and at the end, the program's CPU and each clock step; fails when
# the program dies or stops answering.
#
#   bench/soak.sh [--build DIR] [--no-build] [--minutes N] [--step-every SECONDS]
#
# DIR defaults to build/app (the Release build of scripts/run.sh); a build with
# the sanitizers (build/test-asan) also serves, and then reports any memory fault.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=build/app
do_build=1
minutes=60
step_every=60
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --no-build) do_build=0; shift ;;
        --minutes) minutes=$2; shift 2 ;;
        --step-every) step_every=$2; shift 2 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done
case "$build" in /*) ;; *) build=$root/$build ;; esac

if [ -z "${ZET_BENCH_IN_XVFB:-}" ]; then
    scripts/install-deps.sh --lean faketime xvfb xauth xdotool
    if [ "$do_build" = 1 ]; then
        scripts/install-deps.sh
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZET_BUILD_TESTS=OFF -DZET_BUILD_BENCH=OFF >/dev/null
        cmake --build "$build" -j 2 --target zet-configurator zet-terminal-sim >/dev/null
    fi
    ZET_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --build "$build" --no-build \
        --minutes "$minutes" --step-every "$step_every"
fi

. "$root/bench/desktop.sh"

faketime_library=$(dpkg -L libfaketime | grep '/libfaketime\.so\.1$' | head -n 1)
clock_file=$work/clock-offset
echo "+0" > "$clock_file"

"$build/zet-terminal-sim" --port 1 --ports-dir "$ports" --rate 0 --bad-crc-every 50 --garbage >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$ports/COM1" ] && break; sleep 0.1; done

# The offset in the file is read again at most once a second.
start_configurator LD_PRELOAD="$faketime_library" FAKETIME_TIMESTAMP_FILE="$clock_file" \
    FAKETIME_CACHE_DURATION=1 DONT_FAKE_MONOTONIC=1

chosen=0
choose_port 1
wait_for_device "$ports/COM1"
show_page 3
show_live_chart
# The span box: from "Последние 10 мин" one item down is "Последние 60 мин".
click_at $((80 + 222 + 65)) 16
xdotool key Escape; sleep 0.2
xdotool key Down; sleep 1

hz=$(getconf CLK_TCK)
ticks() { sed 's/^.*) //' /proc/"$app"/stat | awk '{ print $12 + $13 }'; }
resident() { awk '/^VmRSS/ { print $2 }' /proc/"$app"/status; }
alive() {
    kill -0 "$app" 2>/dev/null || { echo "the configurator died: $(tail -n 5 "$work/stderr")" >&2; exit 1; }
}

sleep 30
alive
rss_start=$(resident)
ticks_start=$(ticks)
started=$SECONDS
echo "configurator: $build/zet-configurator (pid $app), $minutes min, the clock stepped every $step_every s"
echo "resident memory at the start: $rss_start kB"

# Back 5 s, back a minute more, forward half a minute, an hour forward, back to true.
offsets=("-5" "-65" "-35" "+3565" "+0")
step=0
while [ $((SECONDS - started)) -lt $((minutes * 60)) ]; do
    sleep "$step_every"
    alive
    offset=${offsets[$((step % ${#offsets[@]}))]}
    echo "$offset" > "$clock_file"
    step=$((step + 1))
    printf '%5d s: clock offset %6s s, resident %s kB\n' $((SECONDS - started)) "$offset" "$(resident)"
done

alive
# The window still answers: its title is read through the X server, and a tab switch is drawn.
show_page 0
show_page 3
xdotool getwindowname "$window_id" >/dev/null
rss_end=$(resident)
awk -v d=$(($(ticks) - ticks_start)) -v hz="$hz" -v s=$((SECONDS - started)) \
    'BEGIN { printf "CPU over the run: %.1f %% of one core\n", 100 * d / hz / s }'
echo "resident memory at the end:   $rss_end kB (high-water mark $(awk '/^VmHWM/ { print $2 }' /proc/"$app"/status) kB)"
grep -E "ERROR: (Address|Leak|Thread|UndefinedBehavior)Sanitizer|runtime error:" "$work/stderr" && { echo "the sanitizers reported a fault" >&2; exit 1; }
echo "steps of the clock: $step; the configurator ran throughout"
