# Shared steps of the fuzz scripts in scripts/test.d (sourced, not run).
# Each target is built in the clang build of the fuzz targets (build/fuzz)
# under AddressSanitizer and UndefinedBehaviorSanitizer; a run replays the
# seeds, fuzzes from the seeds and the committed corpus
# (tests/fuzz/corpus/<name>), and keeps in that corpus what it found that
# reaches new code. Any crash or sanitizer report fails the step.

root="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
build="$root/build/fuzz"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# fuzz_build <target>...: configures the fuzz build once and builds the targets.
fuzz_build() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCRAGWAY_FUZZ=ON -DCRAGWAY_TESTS=OFF -DCRAGWAY_BENCH=OFF >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target "$@"
}

# fuzz_run <name> <what, for the log> <fuzzer> <seed dir> <seconds> [libFuzzer flags...]
fuzz_run() {
  local name="$1" what="$2" fuzzer="$3" seeds="$4" seconds="$5"
  shift 5
  local work="$build/$name-corpus" corpus="$root/tests/fuzz/corpus/$name"
  rm -rf "$work"
  mkdir -p "$work" "$corpus"
  echo "-- replaying $(ls "$seeds" | wc -l) $name seeds"
  "$fuzzer" "$@" -runs=0 "$seeds" 2>&1 | tail -n 2
  echo "-- fuzzing $what for ${seconds}s"
  "$fuzzer" "$@" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/$name-" "$work" "$corpus" "$seeds" 2>&1 | tail -n 6
  "$root/scripts/fuzz-merge" "$corpus" "$work" "$seeds" "$fuzzer" "$@"
}
