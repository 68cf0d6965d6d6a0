#!/usr/bin/env bash
# Fuzzes the online service's request handlers (every call, arbitrary
# bodies, three identities) against a real SQLite database, seeded with
# requests of each call (scripts/fuzz-lib.sh: sanitizers, committed corpus).
# An internal error answer fails the step too.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../fuzz-lib.sh"
fuzz_build server_fuzz

fuzz_run server "the service handlers" "$build/server/server_fuzz" "$root/tests/fuzz/seeds/server" \
  "${SERVER_FUZZ_SECONDS:-30}" -max_len=65536 -malloc_limit_mb=256 -rss_limit_mb=2048 -timeout=10
