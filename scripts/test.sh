#!/usr/bin/env bash
# Installs what is needed, builds, checks the formatting and runs every test.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${UNINSTALLER_BUILD_DIR:-$root/build}"

"$root/scripts/install-dependencies.sh"
"$root/scripts/check-format.sh"
UNINSTALLER_BUILD_DIR="$build" "$root/scripts/build.sh" -DUNINSTALLER_BUILD_TESTS=ON -DUNINSTALLER_BUILD_BENCH=ON

cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 900
