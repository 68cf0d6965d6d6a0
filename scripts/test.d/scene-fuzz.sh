#!/usr/bin/env bash
# Fuzzes the scene and template loader (JSON in), seeded with hostile and
# ordinary scene files (scripts/fuzz-lib.sh: sanitizers, committed corpus).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../fuzz-lib.sh"
fuzz_build scene_fuzz

fuzz_run scene "the scene loader" "$build/tests/fuzz/scene_fuzz" "$root/tests/fuzz/seeds/scene" \
  "${SCENE_FUZZ_SECONDS:-20}" -max_len=65536 -malloc_limit_mb=512 -rss_limit_mb=2048 -timeout=10
