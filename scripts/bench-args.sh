#!/usr/bin/env bash
# Benchmark of reading an argument text with many keys (default 100,000):
# the ordered JSON parser before, the dispatcher's argument reader after.
# Optional argument: the number of keys.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target args_bench >/dev/null
exec build/host/args_bench "$@"
