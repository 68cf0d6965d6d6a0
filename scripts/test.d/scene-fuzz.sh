#!/usr/bin/env bash
# Fuzzes the scene and template loader (JSON in) under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang build in build/fuzz), seeded with the
# committed corpus in tests/fuzz/corpus/scene and the game's own templates.
# Any crash or sanitizer report fails the step.
set -euo pipefail
root="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
build="$root/build/fuzz"
seconds="${SCENE_FUZZ_SECONDS:-20}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCRAGWAY_FUZZ=ON -DCRAGWAY_TESTS=OFF -DCRAGWAY_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target scene_fuzz

seeds="$root/tests/fuzz/corpus/scene"
work="$build/scene-corpus"
mkdir -p "$work"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
limits=(-max_len=65536 -malloc_limit_mb=512 -rss_limit_mb=2048 -timeout=10)
echo "-- replaying $(ls "$seeds" | wc -l) scene seeds"
"$build/tests/fuzz/scene_fuzz" "${limits[@]}" -runs=0 "$seeds" 2>&1 | tail -n 2
echo "-- fuzzing the scene loader for ${seconds}s"
"$build/tests/fuzz/scene_fuzz" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/scene-" "$work" "$seeds" 2>&1 | tail -n 6
