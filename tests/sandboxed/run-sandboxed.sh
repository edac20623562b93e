#!/bin/sh
# Runs a test binary inside the sandbox launcher on a throw-away root of its
# own, so every run starts from an empty machine. The root is removed after a
# pass and kept for inspection after a failure.
#
# usage: run-sandboxed.sh LAUNCHER BUILD_DIR COMMAND [ARGS...]

set -u

launcher=$1
build=$2
shift 2

root=$(mktemp -d "${TMPDIR:-/tmp}/uninstaller-sandboxed.XXXXXX") || exit 1

# The tests lay out and inspect the machine themselves, so they run as root inside.
"$launcher" --root "$root/machine" --bind-ro "$build" --as-root -- "$@"
status=$?

if [ "$status" -eq 0 ]; then
    rm -rf -- "$root"
else
    echo "the sandbox's machine is kept for inspection in $root/machine" >&2
fi

exit "$status"
