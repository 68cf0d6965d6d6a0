#!/usr/bin/env bash
# Fuzzes the binary serialization reader and runs its tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, in a clang build of only
# those targets (build/fuzz), seeded with the committed corpus of earlier
# runs' findings (tests/fuzz/corpus/nrbf), which keeps what this run adds.
# Any crash, sanitizer report or oversized allocation fails the step.
set -euo pipefail
root="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
build="$root/build/fuzz"
seconds="${NRBF_FUZZ_SECONDS:-30}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCRAGWAY_FUZZ=ON -DCRAGWAY_TESTS=OFF -DCRAGWAY_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target nrbf_fuzz nrbf_corpus nrbf_sanitized_tests

bin="$build/tests/fuzz"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

echo "-- format tests (hostile table) under ASan+UBSan"
"$bin/nrbf_sanitized_tests" --gtest_brief=1

seeds="$build/nrbf-seeds"
work="$build/nrbf-corpus"
corpus="$root/tests/fuzz/corpus/nrbf"
rm -rf "$seeds" "$work"
mkdir -p "$seeds" "$work" "$corpus"
"$bin/nrbf_corpus" "$seeds"
cp "$root"/tests/engine/nrbf/fixtures/*.bin "$seeds"/

# A single allocation beyond what a 64 KiB input can back is a finding.
limits=(-max_len=65536 -malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=10)
echo "-- replaying $(ls "$seeds" | wc -l) seeds"
"$bin/nrbf_fuzz" "${limits[@]}" -runs=0 "$seeds" 2>&1 | tail -n 2
echo "-- fuzzing for ${seconds}s"
"$bin/nrbf_fuzz" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/nrbf-" "$work" "$corpus" "$seeds" 2>&1 | tail -n 12
"$root/scripts/fuzz-merge" "$corpus" "$work" "$seeds" "$bin/nrbf_fuzz" "${limits[@]}"
