#!/usr/bin/env bash
# Builds everything and runs every test: C++ (ctest), UI unit tests (Vitest),
# and the end-to-end tests against the real window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

echo "== C++ tests =="
ctest --test-dir build --output-on-failure --parallel "$(nproc)"

echo "== UI unit tests =="
(cd ui && npm run --silent typecheck && npx vitest run)

echo "== Host integration and end-to-end tests =="
export CORVILEX_BIN="$PWD/build/corvilex"
# Both run the real program under Xvfb; openbox gives the window a real window
# manager (maximize, focus, close requests).
(cd ui && xvfb-run -a -s "-screen 0 1600x1000x24" bash -c \
  'openbox >/dev/null 2>&1 & wm=$!
   for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" && break; sleep 0.1; done
   rc=0
   npx vitest run --config vitest.integration.config.ts || rc=1
   npx vitest run --config vitest.e2e.config.ts || rc=1
   kill $wm; exit $rc')
