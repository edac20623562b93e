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

# The workflows, against GitHub's schema, by the validator that
# scripts/install-dependencies.sh installs.
workflows=()
for file in "${files[@]}"; do
    case $file in
        .github/workflows/*.yml | .github/workflows/*.yaml) [ -f "$file" ] && workflows+=("$file") ;;
    esac
done

validator="$root/.cache/action-validator/node_modules/.bin/action-validator"
workflow_note="${#workflows[@]} workflows validated"

if [ ${#workflows[@]} -gt 0 ]; then
    if [ -x "$validator" ]; then
        for workflow in "${workflows[@]}"; do
            if ! report="$("$validator" "$workflow" 2>&1)"; then
                echo "$report" >&2
                echo "$workflow does not pass the workflow validator (GitHub's schema): see above." >&2
                exit 1
            fi
        done
    elif ! command -v npm > /dev/null; then
        workflow_note="workflows NOT validated: npm is not installed (scripts/install-dependencies.sh installs it and the validator)"
    else
        echo "The workflow validator is not installed: run scripts/install-dependencies.sh" >&2
        exit 1
    fi
fi

echo "Formatting: ${#sources[@]} C++ files checked; shellcheck: ${#scripts[@]} shell scripts checked; $workflow_note."
