#!/usr/bin/env bash
# The browser tests of the web page: builds the native programs they compare
# with, installs Playwright's driver from the lock file (no browser download:
# the tests drive Debian's Chromium) and runs them with node's test runner,
# with the cases of the page's file server (serve.test.mjs) and of meshes on
# the page (mesh.test.mjs).
# Usage: tests/web/run.sh [WEB_BUILD [NATIVE_BUILD]]   (build-web, build-webtest)
set -euo pipefail
cd "$(dirname "$0")/../.."
web_build=${1:-build-web}
native_build=${2:-build-webtest}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

bash tools/deps.sh browser
[ -f "$web_build/page/index.html" ] || { echo "web-test: no page in $web_build/page (make web)" >&2; exit 1; }

cmake -S . -B "$native_build" -DMOXEL_TESTS=OFF -DMOXEL_BENCH=OFF >/dev/null
cmake --build "$native_build" -j "$jobs" --target moxelfx dithdemo rokconv

# Only the driver package, exactly as locked; it downloads no browser.
installed=tests/web/node_modules/.package-lock.json
if [ ! -f "$installed" ] || [ tests/web/package-lock.json -nt "$installed" ]; then
  (cd tests/web && npm ci --no-audit --no-fund --prefer-offline)
fi

WEB_BUILD="$web_build" MOXELFX="$native_build/moxelfx" DITHDEMO="$native_build/dithdemo" \
  ROKCONV="$native_build/rokconv" node --test tests/web/web.test.mjs tests/web/mesh.test.mjs tests/web/serve.test.mjs
