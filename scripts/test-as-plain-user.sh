#!/usr/bin/env bash
# Runs the platform, sandboxed and end-to-end suites once more as a throw-away
# ordinary user, as a newcomer runs them on their own desktop. CI runs as root,
# and a root launcher makes the two-uid sandbox; this keeps the one-uid sandbox
# passing too. The user builds its own copy of the tree in a folder it owns,
# since the checkout may lie where it cannot look (CI clones under /root).
#
# usage (as root): scripts/test-as-plain-user.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if ((EUID != 0)); then
    echo "test-as-plain-user.sh: run it as root; as a plain user, ./scripts/test.sh is this already" >&2
    exit 2
fi

# The first free id from here on, for user and group alike.
id=${UNINSTALLER_PLAIN_ID:-61000}
while getent passwd "$id" > /dev/null || getent group "$id" > /dev/null; do
    id=$((id + 1))
done

work=$(mktemp -d "${TMPDIR:-/tmp}/uninstaller-plain-user.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/src" "$work/home"

git -C "$root" ls-files -co --exclude-standard -z | tar -C "$root" --null -T - -cf - | tar -C "$work/src" -xf -
chown -R "$id:$id" "$work"
chmod 0755 "$work"

echo "Platform, sandboxed and end-to-end suites as uid $id, in $work"

# shellcheck disable=SC2016 # the plain user's shell expands the script's variables, from env
setpriv --reuid="$id" --regid="$id" --clear-groups -- \
    env -i PATH="/usr/local/bin:/usr/bin:/bin" HOME="$work/home" LANG=C.UTF-8 TMPDIR=/tmp \
    JOBS="${UNINSTALLER_JOBS:-$(nproc)}" WORK="$work" \
    bash -c '
        set -euo pipefail
        cmake -S "$WORK/src" -B "$WORK/build" -DCMAKE_BUILD_TYPE=Release -DUNINSTALLER_BUILD_TESTS=ON > "$WORK/configure.log" 2>&1 \
            || { cat "$WORK/configure.log"; exit 1; }
        cmake --build "$WORK/build" -j "$JOBS" > "$WORK/build.log" 2>&1 || { tail -n 50 "$WORK/build.log"; exit 1; }
        cd "$WORK/build"
        ctest -L "^(platform|sandboxed|e2e)$" --output-on-failure -j "$JOBS" --timeout 900
    '
