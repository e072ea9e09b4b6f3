#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang and runs each for a while.
#   scripts/fuzz.sh [seconds per harness, default 60] [build folder, default <repo>/../build-fuzz-clang]
# Installs Debian's clang and its runtime libraries when missing (sudo when not root).
# Two stages, two builds (<build>-fast and <build>-asan):
#  - exploring: each harness, built with coverage and the undefined-behaviour
#    checks but without AddressSanitizer (several times faster), runs for the
#    given time and grows its corpus in <build>-fast/corpus/<harness>;
#  - replay: every input of that corpus runs once through the same harness built
#    with AddressSanitizer and the undefined-behaviour checks, so a memory error
#    in what was explored is still caught.
# A crash in either stage leaves its input as <build>-fast/findings/<harness>/crash-*
# and the script then fails. The harnesses' standard output (the serial port's
# diagnostics) is closed. For each harness it prints the inputs run, inputs a
# second and inputs a second of the harness's own CPU time (the figure that holds
# on a busy machine) of the exploring stage, and the inputs the replay ran.
set -euo pipefail

seconds="${1:-60}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${2:-$repo/../build-fuzz-clang}"
fast="$build-fast"
asan="$build-asan"

"$repo/scripts/install-deps.sh"
"$repo/scripts/install-deps.sh" --lean clang libclang-rt-dev

harnesses=()
for source in "$repo"/fuzz/fuzz_*.cpp; do
    harnesses+=("$(basename "$source" .cpp)")
done
for variant in fast asan; do
    sanitize=OFF
    [ "$variant" = asan ] && sanitize=ON
    cmake -S "$repo" -B "$build-$variant" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DZET_SANITIZE="$sanitize" -DZET_FUZZ=ON -DZET_BUILD_TESTS=OFF -DZET_BUILD_BENCH=OFF
done
cmake --build "$fast" -j"$(nproc)" --target "${harnesses[@]}" zet-seed-corpus
cmake --build "$asan" -j"$(nproc)" --target "${harnesses[@]}"

# Seed corpora: a saved default .wp file, image and journal frames, command frames.
"$fast/fuzz/zet-seed-corpus" "$fast/corpus"

# The memory limits of each harness (libFuzzer's -rss_limit_mb and -malloc_limit_mb).
# The two file readers must hold any input within 512 MiB: a history line is never
# longer than 64 KiB for its reader, and the journal export reader keeps compact
# records within its bound, whatever the file.
memory_limits_of() {
    case "$1" in
        fuzz_history_reader | fuzz_journal_export) echo "-rss_limit_mb=512 -malloc_limit_mb=512" ;;
        *) echo "-rss_limit_mb=4096" ;;
    esac
}

# The longest input of each harness: room for what it explores, short enough to stay fast.
max_len_of() {
    case "$1" in
        fuzz_config_text) echo 8192 ;;          # a configuration file of 32 platforms is about 5 KB
        fuzz_dispatcher) echo 4096 ;;           # a few frames, cut into pieces
        fuzz_simulator_commands) echo 2048 ;;   # 40 commands
        *) echo 4096 ;;
    esac
}

# For the replay: a quarantine of 64 MiB of freed memory (256 by default) still
# holds what many inputs free, and the allocator then reuses memory it has touched instead of
# faulting in new pages for every input.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
rates=()
for harness in "${harnesses[@]}"; do
    corpus="$fast/corpus/$harness"
    findings="$fast/findings/$harness"
    log="$fast/$harness.log"
    mkdir -p "$corpus" "$findings"
    echo "== $harness: ${seconds} s"
    TIMEFORMAT="%R %U %S"
    # shellcheck disable=SC2046 # the limits are separate words
    if ! { time "$fast/fuzz/$harness" -max_total_time="$seconds" -timeout=10 $(memory_limits_of "$harness") \
            -max_len="$(max_len_of "$harness")" -print_final_stats=1 -close_fd_mask=1 \
            -artifact_prefix="$findings/" "$corpus" 2>"$log"; } 2>"$fast/$harness.time"; then
        failed+=("$harness")
    fi
    grep -E "^(stat::|==[0-9]+==ERROR|SUMMARY|Done)|runtime error" "$log" || true
    inputs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    read -r wall user system <"$fast/$harness.time"

    # Replay: each input of the corpus once, with the memory checks.
    replay_log="$asan/$harness.replay.log"
    # shellcheck disable=SC2046
    if ! "$asan/fuzz/$harness" -runs=0 -timeout=10 $(memory_limits_of "$harness") -max_len="$(max_len_of "$harness")" \
            -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$findings/" "$corpus" 2>"$replay_log"; then
        failed+=("$harness (replay)")
    fi
    grep -E "^(==[0-9]+==ERROR|SUMMARY)|runtime error" "$replay_log" || true
    replayed="$(sed -n 's/^stat::number_of_executed_units: *//p' "$replay_log")"
    rates+=("$(awk -v h="$harness" -v n="${inputs:-0}" -v w="$wall" -v u="$user" -v s="$system" -v r="${replayed:-0}" 'BEGIN {
        c = u + s; printf "%-24s %9d inputs in %6.1f s: %7.0f inputs/s, %7.0f inputs per CPU second; %6d replayed with AddressSanitizer", h, n, w, n / (w > 0 ? w : 1), n / (c > 0 ? c : 1), r }')")
    echo "${rates[-1]}"
done
echo "== inputs per second"
printf '%s\n' "${rates[@]}"

if [ ${#failed[@]} -ne 0 ]; then
    echo "harnesses that found a fault: ${failed[*]} (inputs in $fast/findings, logs in $fast/*.log and $asan/*.replay.log)"
    exit 1
fi
echo "no harness found a fault"
