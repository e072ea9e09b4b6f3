#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang and runs each for a while.
#   scripts/fuzz.sh [seconds per harness, default 60] [build folder, default <repo>/../build-fuzz-clang]
# Installs Debian's clang and its runtime libraries when missing (sudo when not root).
# Each harness keeps its corpus in <build>/corpus/<harness>; a crash leaves its
# input as <build>/findings/<harness>/crash-*, and the script then fails.
# The harnesses' standard output (the serial port's diagnostics) is closed.
# For each harness it prints the inputs run, inputs a second, and inputs a second
# of the harness's own CPU time (the figure that holds on a busy machine).
set -euo pipefail

seconds="${1:-60}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${2:-$repo/../build-fuzz-clang}"

"$repo/scripts/install-deps.sh"
"$repo/scripts/install-deps.sh" --lean clang libclang-rt-dev

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DZET_SANITIZE=ON -DZET_FUZZ=ON -DZET_BUILD_TESTS=OFF -DZET_BUILD_BENCH=OFF
harnesses=()
for source in "$repo"/fuzz/fuzz_*.cpp; do
    harnesses+=("$(basename "$source" .cpp)")
done
cmake --build "$build" -j"$(nproc)" --target "${harnesses[@]}" zet-seed-corpus

# Seed corpora: a saved default .wp file, image and journal frames, command frames.
"$build/fuzz/zet-seed-corpus" "$build/corpus"

# The longest input of each harness: room for what it explores, short enough to stay fast.
max_len_of() {
    case "$1" in
        fuzz_config_text) echo 8192 ;;          # a configuration file of 32 platforms is about 5 KB
        fuzz_dispatcher) echo 4096 ;;           # a few frames, cut into pieces
        fuzz_simulator_commands) echo 2048 ;;   # 40 commands
        *) echo 4096 ;;
    esac
}

# A quarantine of 64 MiB of freed memory (256 by default) still holds what many
# inputs free, and the allocator then reuses memory it has touched instead of
# faulting in new pages for every input.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
rates=()
for harness in "${harnesses[@]}"; do
    corpus="$build/corpus/$harness"
    findings="$build/findings/$harness"
    mkdir -p "$corpus" "$findings"
    echo "== $harness: ${seconds} s"
    TIMEFORMAT="%R %U %S"
    if ! { time "$build/fuzz/$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
            -max_len="$(max_len_of "$harness")" -print_final_stats=1 -close_fd_mask=1 \
            -artifact_prefix="$findings/" "$corpus" 2>"$build/$harness.log"; } 2>"$build/$harness.time"; then
        failed+=("$harness")
    fi
    grep -E "^(stat::|==[0-9]+==ERROR|SUMMARY|Done)" "$build/$harness.log" || true
    inputs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$harness.log")"
    read -r wall user system <"$build/$harness.time"
    rates+=("$(awk -v h="$harness" -v n="${inputs:-0}" -v w="$wall" -v u="$user" -v s="$system" 'BEGIN {
        c = u + s; printf "%-24s %9d inputs in %6.1f s: %7.0f inputs/s, %7.0f inputs per CPU second", h, n, w, n / (w > 0 ? w : 1), n / (c > 0 ? c : 1) }')")
    echo "${rates[-1]}"
done
echo "== inputs per second"
printf '%s\n' "${rates[@]}"

if [ ${#failed[@]} -ne 0 ]; then
    echo "harnesses that found a fault: ${failed[*]} (inputs in $build/findings, logs in $build/*.log)"
    exit 1
fi
echo "no harness found a fault"
