#!/usr/bin/env bash
# Runs the test command (./scripts/test.sh: every suite, the benchmarks' brief
# passes included) once more as a throw-away ordinary user, as a newcomer runs it
# on their own desktop. CI runs as root, and a root launcher makes the two-uid
# sandbox; this keeps the one-uid sandbox, and every test's own view of the
# machine as a plain user, passing too. The user builds its own copy of the tree
# in a folder it owns, since the checkout may lie where it cannot look (CI clones
# under /root); the copy is made a Git checkout of its own, so that the format
# check finds the same files.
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

echo "The test command as uid $id, in $work"

# shellcheck disable=SC2016 # the plain user's shell expands the script's variables, from env
setpriv --reuid="$id" --regid="$id" --clear-groups -- \
    env -i PATH="/usr/local/bin:/usr/bin:/bin" HOME="$work/home" LANG=C.UTF-8 TMPDIR=/tmp \
    WORK="$work" \
    bash -c '
        set -euo pipefail
        git -C "$WORK/src" init -q
        git -C "$WORK/src" add -A
        UNINSTALLER_BUILD_DIR="$WORK/build" "$WORK/src/scripts/test.sh"
    '
