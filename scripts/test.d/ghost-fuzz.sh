#!/usr/bin/env bash
# Fuzzes the ghost track reader and its playback, seeded with tracks of our
# own and damaged ones (scripts/fuzz-lib.sh: sanitizers, committed corpus).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../fuzz-lib.sh"
fuzz_build ghost_fuzz

seeds="$build/ghost-seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
# Seeds: an empty track, a few samples, a long identifier, cut and foreign files.
printf 'GHO\x02\x05rover\x10\x00\x00\x00\x20\x00\x00\x00\x00\x00\x00\x00' > "$seeds/empty"
printf 'GHO\x02\x05rover\x10\x00\x00\x00\x20\x00\x00\x00\x00\x00\x00\x00\x04\x08\x00\x00\x7f\x7f\x81\x02\x01\x00\x00\x00' > "$seeds/samples"
printf 'GHO\x02\x80\x01%0128d\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' 0 > "$seeds/longid"
printf 'GHO\x02\x09ab' > "$seeds/cut"
printf 'GHO\x01\x01a' > "$seeds/version"
printf 'GHO\x02\x01a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05\x05' > "$seeds/partial"

fuzz_run ghost "the ghost reader" "$build/tests/fuzz/ghost_fuzz" "$seeds" "${GHOST_FUZZ_SECONDS:-15}" \
  -max_len=200000 -malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=10
