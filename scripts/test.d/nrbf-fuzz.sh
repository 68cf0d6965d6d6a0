#!/usr/bin/env bash
# Runs the binary serialization format's tests (the hostile table) and fuzzes
# its reader, seeded with records of our own and the interop fixtures
# (scripts/fuzz-lib.sh: sanitizers, committed corpus). A single allocation
# beyond what a 64 KiB input can back is a finding.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../fuzz-lib.sh"
fuzz_build nrbf_fuzz nrbf_corpus nrbf_sanitized_tests
bin="$build/tests/fuzz"

echo "-- format tests (hostile table) under ASan+UBSan"
"$bin/nrbf_sanitized_tests" --gtest_brief=1

seeds="$build/nrbf-seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
"$bin/nrbf_corpus" "$seeds"
cp "$root"/tests/engine/nrbf/fixtures/*.bin "$seeds"/

fuzz_run nrbf "the format reader" "$bin/nrbf_fuzz" "$seeds" "${NRBF_FUZZ_SECONDS:-30}" \
  -max_len=65536 -malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=10
