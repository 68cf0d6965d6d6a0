#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang, build/asan, no benchmarks) and runs CTest on it. Every sanitizer
# report is fatal, leaks included; the only leaks let through are those of
# system libraries named in scripts/lsan-suppressions.txt.
set -euo pipefail
root="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
build="$root/build/asan"
jobs="$(nproc)"

# -O1 with line tables: a quick compile, readable reports, tests that run
# at a fair pace under the sanitizers.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DCRAGWAY_SANITIZE=ON -DCRAGWAY_TESTS=ON -DCRAGWAY_BENCH=OFF >/dev/null

# The build runs the test programs to list their tests, so the options hold
# from here on.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:strict_string_checks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Reports name functions and lines through llvm-14's symbolizer.
if [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer; fi
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"

echo "-- building the suite with ASan+UBSan"
cmake --build "$build" --parallel "$jobs"
echo "-- running the suite with ASan+UBSan"
# The full log stays in build/asan; shown here are the failures and the summary.
status=0
(cd "$build" && ctest --output-on-failure --parallel "$jobs") >"$build/ctest.log" 2>&1 || status=1
grep -Ev '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed |^ +Start +[0-9]+: ' "$build/ctest.log" || true
exit $status
