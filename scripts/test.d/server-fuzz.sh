#!/usr/bin/env bash
# Fuzzes the online service's request handlers (every call, arbitrary
# bodies, three identities) against a real SQLite database under
# AddressSanitizer and UndefinedBehaviorSanitizer, in a clang build of only
# that target (build/fuzz). Any crash, sanitizer report or internal error
# answer fails the step.
set -euo pipefail
root="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
build="$root/build/fuzz"
seconds="${SERVER_FUZZ_SECONDS:-30}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCRAGWAY_FUZZ=ON -DCRAGWAY_TESTS=OFF -DCRAGWAY_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target server_fuzz

seeds="$root/tests/fuzz/corpus/server"
work="$build/server-corpus"
mkdir -p "$work"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
limits=(-max_len=65536 -malloc_limit_mb=256 -rss_limit_mb=2048 -timeout=10)
echo "-- replaying $(ls "$seeds" | wc -l) service seeds"
"$build/server/server_fuzz" "${limits[@]}" -runs=0 "$seeds" 2>&1 | tail -n 2
echo "-- fuzzing the service handlers for ${seconds}s"
"$build/server/server_fuzz" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/server-" "$work" "$seeds" 2>&1 | tail -n 6
