#!/usr/bin/env bash
# Benchmark of a backup and a restore of a database holding a 1,000-student
# grade and 20 runs (figures only; nothing is asserted about time).
# Usage: scripts/bench-backup.sh   (after scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target corvilex_core_tests >/dev/null
./build/core/corvilex_core_tests --gtest_also_run_disabled_tests \
  --gtest_filter='BackupBenchmark.*' 2>&1 | grep -E '^(database|backup|restore)|FAILED|Failure'
