#!/usr/bin/env bash
# Bundles the playground for the browser tests from the WebAssembly module
# the wasm_module fixture has just built (build/wasm/plavec.js), as the web
# preset does. Skipped, saying so, where the module or the npm packages are
# missing, except under CI=true, where that is a failure.
# Usage: buildPage.sh SOURCE_DIR OUTPUT_HTML
set -euo pipefail
cd "$1"
skip() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: $1 (CI=true, so this is a failure, not a skip)" >&2
    exit 1
  fi
  echo "SKIP: $1"
  exit 77
}
[ -f build/wasm/plavec.js ] || skip "the WebAssembly module build/wasm/plavec.js is missing (it needs emscripten; scripts/install-deps installs it)"
[ -f node_modules/esbuild/package.json ] || skip "the npm packages are missing; scripts/install-deps runs npm ci"
node web/build.mjs --module build/wasm/plavec.js --out "$2"
