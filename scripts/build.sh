#!/usr/bin/env bash
# Configures and builds into build/ (or $UNINSTALLER_BUILD_DIR). Arguments go to
# CMake's configure step; $UNINSTALLER_BUILD_TARGETS limits what is built.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${UNINSTALLER_BUILD_DIR:-$root/build}"

mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }

targets=()
for target in ${UNINSTALLER_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
