#!/usr/bin/env bash
# Fails when any of the project's own C++ files is not formatted as .clang-format says.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

mapfile -t sources < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' | grep -v '^build')

if [ ${#sources[@]} -eq 0 ]; then
    exit 0
fi

if ! clang-format --dry-run --Werror "${sources[@]}"; then
    echo "Unformatted code above: run clang-format -i on those files." >&2
    exit 1
fi
echo "Formatting: ${#sources[@]} files checked."
