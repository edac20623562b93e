#!/usr/bin/env bash
# Fails when any of the project's own C++ files is not formatted as .clang-format
# says, or when shellcheck finds fault with any of its shell scripts.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

mapfile -t files < <(git ls-files -co --exclude-standard | grep -v '^build')

sources=()
scripts=()
for file in "${files[@]}"; do
    case $file in
        *.cpp | *.h) sources+=("$file") ;;
        *.sh) scripts+=("$file") ;;
        *)
            # Scripts without the extension (the launcher, the sudo stand-in, CI's entry point).
            if [ -f "$file" ] && head -n 1 "$file" | grep -qE '^#!.*[/ ](ba|da)?sh( |$)'; then
                scripts+=("$file")
            fi
            ;;
    esac
done

if [ ${#sources[@]} -gt 0 ] && ! clang-format --dry-run --Werror "${sources[@]}"; then
    echo "Unformatted code above: run clang-format -i on those files." >&2
    exit 1
fi

if [ ${#scripts[@]} -gt 0 ] && ! shellcheck --external-sources "${scripts[@]}"; then
    echo "shellcheck found the faults above: mend them, or disable the rule on the line with a reason." >&2
    exit 1
fi

echo "Formatting: ${#sources[@]} C++ files checked; shellcheck: ${#scripts[@]} shell scripts checked."
