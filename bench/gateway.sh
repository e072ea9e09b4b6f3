#!/usr/bin/env bash
# What `zet-cli gateway` costs and keeps up with, against the terminal simulator on
# a pseudo-terminal, a Mosquitto broker of its own on loopback and one subscriber:
#   - its CPU in % of one core (utime + stime from /proc/<pid>/stat) over a window,
#     with the simulator at 10 images/s, then as fast as the line allows;
#   - at the line's rate: the valid images a second the gateway took (its Modbus
#     image counter, registers 18-19) and the publishes a second of one platform's
#     topic the subscriber saw, against the configured --rate: no backlog means the
#     publishes hold the rate while the images come faster;
#   - `zet-cli status COM1`: the whole command's time, start to exit, over 10 runs.
#
#   bench/gateway.sh [--build DIR] [--no-build] [--window SECONDS]
#
# DIR defaults to build/app (the Release build of scripts/run.sh). Only loopback is
# used; the port folder is the benchmark's own, so no serial device of the machine is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=build/app
do_build=1
window=20
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --no-build) do_build=0; shift ;;
        --window) window=$2; shift 2 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done
case "$build" in /*) ;; *) build=$root/$build ;; esac
if [ "$do_build" = 1 ]; then
    scripts/install-deps.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZET_BUILD_TESTS=OFF -DZET_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" -j 2 --target zet-cli zet-terminal-sim >/dev/null
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config
ports=$XDG_CONFIG_HOME/zet-configurator/ports
mkdir -p "$ports"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
broker_port=$(free_port)
modbus_port=$(free_port)
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$broker_port" > "$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" > "$work/mosquitto.log" 2>&1 &
pids+=($!)

hz=$(getconf CLK_TCK)
ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
wait_for() { # condition, tenths of a second
    local left=$2
    until eval "$1"; do
        left=$((left - 1))
        [ "$left" -gt 0 ] || { echo "gave up waiting for: $1" >&2; exit 1; }
        sleep 0.1
    done
}
image_count() { # the gateway's valid images, registers 18-19 (mbpoll counts from 1)
    mbpoll -m tcp -a 1 -t 3 -r 19 -c 2 -1 -p "$modbus_port" 127.0.0.1 2>/dev/null \
        | awk -F'\t' '/^\[19\]/ { high = $2 } /^\[20\]/ { low = $2 } END { print high * 65536 + low }'
}

run_at_rate() { # simulator's images a second (0: the line's rate); prints one table row
    local rate=$1 label=$2
    "$build/zet-terminal-sim" --port 1 --ports-dir "$ports" --rate "$rate" > "$work/sim.log" 2>&1 &
    local sim=$!
    pids+=("$sim")
    wait_for "[ -e '$ports/COM1' ]" 100
    "$build/zet-cli" gateway COM1 --modbus "127.0.0.1:$modbus_port" --mqtt "mqtt://127.0.0.1:$broker_port" --site bench --rate 2 \
        > "$work/gateway.out" 2> "$work/gateway.err" &
    local gateway=$!
    pids+=("$gateway")
    wait_for "grep -q 'gateway' '$work/gateway.out'" 100
    sleep 2 # the first images and the retained topics settle
    local images_before ticks_before start
    images_before=$(image_count)
    ticks_before=$(ticks "$gateway")
    start=$(date +%s.%N)
    timeout "$window" mosquitto_sub -p "$broker_port" -t 'zet/bench/COM1/platform/01' -v > "$work/sub.log" 2>/dev/null &
    local sub=$!
    sleep "$window"
    local images_after ticks_after end
    images_after=$(image_count)
    ticks_after=$(ticks "$gateway")
    end=$(date +%s.%N)
    wait "$sub" 2>/dev/null || true
    local publishes
    publishes=$(($(wc -l < "$work/sub.log") - 1)) # the retained value comes first
    awk -v label="$label" -v t0="$ticks_before" -v t1="$ticks_after" -v hz="$hz" -v s0="$start" -v s1="$end" \
        -v i0="$images_before" -v i1="$images_after" -v p="$publishes" -v w="$window" \
        'BEGIN { d = s1 - s0; printf "| %s | %.2f %% | %.1f | %.2f (configured 2) |\n", label, 100 * (t1 - t0) / hz / d, (i1 - i0) / d, p / w }'
    kill -TERM "$gateway"
    wait "$gateway" || { echo "the gateway exited with $?" >&2; exit 1; }
    kill -TERM "$sim"
    wait "$sim" 2>/dev/null || true
}

echo "| simulator | gateway CPU (one core) | valid images/s taken | publishes/s of platform 01 |"
echo "|---|---|---|---|"
run_at_rate 10 "10 images/s"
run_at_rate 0 "line rate"

"$build/zet-terminal-sim" --port 1 --ports-dir "$ports" > "$work/sim.log" 2>&1 &
pids+=($!)
wait_for "[ -e '$ports/COM1' ]" 100
times=()
for _ in 1 2 3 4 5 6 7 8 9 10; do
    start=$(date +%s%N)
    "$build/zet-cli" status COM1 > /dev/null
    times+=($((($(date +%s%N) - start) / 1000000)))
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "\nzet-cli status, start to exit over %d runs: median %d ms, slowest %d ms\n", NR, t[int((NR + 1) / 2)], t[NR] }'
