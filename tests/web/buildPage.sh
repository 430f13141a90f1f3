#!/usr/bin/env bash
# Builds the playground for the browser tests (cmake --workflow --preset web,
# into build/web). Skipped, saying so, where emscripten or the npm packages
# are missing, except under CI=true, where that is a failure.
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
command -v em++ >/dev/null || skip "emscripten (em++) is missing; scripts/install-deps installs it"
[ -f node_modules/esbuild/package.json ] || skip "the npm packages are missing; scripts/install-deps runs npm ci"
cmake --workflow --preset web
