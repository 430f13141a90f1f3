#!/bin/sh
# Builds the WebAssembly module (the wasm preset) for the tests that load it.
# Without emscripten the tests are skipped, saying so; under CI they fail.
cd "$1" || exit 1
if ! command -v em++ >/dev/null 2>&1; then
  if [ "${CI:-}" = true ]; then
    echo "FAIL: em++ is missing (Debian package emscripten; scripts/install-deps installs it)"
    exit 1
  fi
  echo "SKIP: em++ is missing (Debian package emscripten; scripts/install-deps installs it)"
  exit 77
fi
exec cmake --workflow --preset wasm
