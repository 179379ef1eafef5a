#!/usr/bin/env bash
# Benchmark of students_list, students_update and students_delete on a
# 1,000-student grade (real encrypted database on disk). Optional argument:
# the folder in which the temporary database is made.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target roster_bench >/dev/null
exec build/host/roster_bench "$@"
