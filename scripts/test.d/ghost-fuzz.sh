#!/usr/bin/env bash
# Fuzzes the ghost track reader and its playback under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang build in build/fuzz), seeded with tracks
# of our own and damaged ones and with the committed corpus of earlier runs'
# findings (tests/fuzz/corpus/ghost), which keeps what this run adds. Any
# crash or sanitizer report fails the step.
set -euo pipefail
root="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
build="$root/build/fuzz"
seconds="${GHOST_FUZZ_SECONDS:-15}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCRAGWAY_FUZZ=ON -DCRAGWAY_TESTS=OFF -DCRAGWAY_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target ghost_fuzz

seeds="$build/ghost-seeds"
work="$build/ghost-corpus"
corpus="$root/tests/fuzz/corpus/ghost"
rm -rf "$seeds" "$work"
mkdir -p "$seeds" "$work" "$corpus"
# Seeds: an empty track, a few samples, a long identifier, cut and foreign files.
printf 'GHO\x02\x05rover\x10\x00\x00\x00\x20\x00\x00\x00\x00\x00\x00\x00' > "$seeds/empty"
printf 'GHO\x02\x05rover\x10\x00\x00\x00\x20\x00\x00\x00\x00\x00\x00\x00\x04\x08\x00\x00\x7f\x7f\x81\x02\x01\x00\x00\x00' > "$seeds/samples"
printf 'GHO\x02\x80\x01%0128d\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' 0 > "$seeds/longid"
printf 'GHO\x02\x09ab' > "$seeds/cut"
printf 'GHO\x01\x01a' > "$seeds/version"
printf 'GHO\x02\x01a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05\x05' > "$seeds/partial"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
limits=(-max_len=200000 -malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=10)
echo "-- replaying $(ls "$seeds" | wc -l) ghost seeds"
"$build/tests/fuzz/ghost_fuzz" "${limits[@]}" -runs=0 "$seeds" 2>&1 | tail -n 2
echo "-- fuzzing the ghost reader for ${seconds}s"
"$build/tests/fuzz/ghost_fuzz" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/ghost-" "$work" "$corpus" "$seeds" 2>&1 | tail -n 6
"$root/scripts/fuzz-merge" "$corpus" "$work" "$seeds" "$build/tests/fuzz/ghost_fuzz" "${limits[@]}"
