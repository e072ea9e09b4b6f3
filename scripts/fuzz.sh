#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang and runs each for a while.
#   scripts/fuzz.sh [seconds per harness, default 60] [build folder, default <repo>/../build-fuzz-clang]
# Installs Debian's clang and its runtime libraries when missing (sudo when not root).
# Each harness keeps its corpus in <build>/corpus/<harness>; a crash leaves its
# input as <build>/findings/<harness>/crash-*, and the script then fails.
# The harnesses' standard output (the serial port's diagnostics) is closed.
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

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
for harness in "${harnesses[@]}"; do
    corpus="$build/corpus/$harness"
    findings="$build/findings/$harness"
    mkdir -p "$corpus" "$findings"
    echo "== $harness: ${seconds} s"
    if ! "$build/fuzz/$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=70000 \
            -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$findings/" "$corpus" 2>"$build/$harness.log"; then
        failed+=("$harness")
    fi
    grep -E "^(stat::|==[0-9]+==ERROR|SUMMARY|Done)" "$build/$harness.log" || true
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "harnesses that found a fault: ${failed[*]} (inputs in $build/findings, logs in $build/*.log)"
    exit 1
fi
echo "no harness found a fault"
