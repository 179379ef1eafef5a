#!/usr/bin/env bash
# Benchmark of the database check at start-up on grades of 400 and 3,000
# students with 20 runs each (figures only; nothing is asserted about time).
# Usage: scripts/bench-startup-check.sh   (after scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target corvilex_core_tests >/dev/null
./build/core/corvilex_core_tests --gtest_also_run_disabled_tests \
  --gtest_filter='StartupCheckBenchmark.*' 2>&1 | grep -E '^students|FAILED|Failure'
