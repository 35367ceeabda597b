#!/usr/bin/env bash
# Builds the web page: both programs compiled to WebAssembly with
# emscripten, the page's files and the example models, into BUILD_DIR/page,
# a folder of the page's files alone (the rest of BUILD_DIR is the build).
# Usage: web/build.sh [BUILD_DIR [JOBS]]   (default build-web, all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
jobs=${2:-$(nproc 2>/dev/null || echo 2)}

bash tools/deps.sh web
# emscripten's tools run on the machine's Node.js and take Debian's acorn
# from its module folder.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Debian's emscripten comes with its C and C++ libraries already built, in a
# read-only cache, and the build writes nothing outside its folder. Where
# they are missing (another emscripten), or with WEB_OWN_LIBS=1, emscripten
# builds them once, offline, into the build folder (a few minutes).
mkdir -p "$build"
if [ -z "${EM_CACHE:-}" ]; then
  if [ "${WEB_OWN_LIBS:-0}" = 1 ] || [ ! -e "$(em-config CACHE)/sysroot_install.stamp" ]; then
    export EM_CACHE="$(cd "$build" && pwd)/emcache"
    export EM_FROZEN_CACHE=
    echo "web: emscripten's libraries are built into $EM_CACHE" >&2
  fi
fi

# The mesh libraries' WebAssembly builds (web/package.json, exactly as
# locked) go into the build folder's npm/node_modules; the page's build
# copies the files it serves from there.
npm_dir="$build/npm"
mkdir -p "$npm_dir"
if [ ! -f "$npm_dir/node_modules/.package-lock.json" ] || ! cmp -s web/package-lock.json "$npm_dir/package-lock.json"; then
  cp web/package.json web/package-lock.json "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund --prefer-offline >&2)
fi

# Tools that the build runs are WebAssembly too, run by node. emcmake would
# give node a flag that Node.js 20 no longer takes; and this emscripten loads
# a module with fetch() wherever fetch exists, which node's cannot do for a
# file, so node runs them without it.
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "-DMOXEL_WEB_NODE_MODULES=$(cd "$npm_dir" && pwd)/node_modules" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" >/dev/null
cmake --build "$build" -j "$jobs"
echo "web: the page is in $build/page/index.html (make web-serve shows it)"
