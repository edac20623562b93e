#!/usr/bin/env bash
# The full quoting fuzz: a million generated paths through the real /bin/sh.
# Its last line gives the count and the mismatches. Takes about 13 minutes
# on four cores. Usage: tests/stress/run-full-fuzz.sh [PATHS]  (STRESS_SEED=N to
# replay another seed; UNINSTALLER_BUILD_DIR to build elsewhere than build/).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${UNINSTALLER_BUILD_DIR:-$root/build}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(nproc)" --target stress_quoting_fuzz > /dev/null

exec "$build/tests/stress/stress_quoting_fuzz" --paths "${1:-1000000}" ${STRESS_SEED:+--seed "$STRESS_SEED"}
