#!/usr/bin/env bash
# Runs scripts/mac-runner-trial.sh in the two-uid sandbox, where the stand-ins
# for pkgutil and osascript answer and the state lies under the sandbox's
# /Library and home: small stand-ins for sudo (through the administrator
# prompt, so the command runs as root as on a Mac), uname, sw_vers, pkgbuild and
# installer make it the Mac it was written for. It checks the script's own
# verdicts: what it lays out, and what it finds gone and standing after the real
# tool, and after a tool that leaves a bundle and takes a file that is not ours.
# The tool's own answers (exit statuses, --check) are the command-line tool's
# tests' business.
#
# usage: mac-runner-trial-test.sh LAUNCHER TOOL
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
launcher="$(realpath "$1")"
tool="$(realpath "$2")"

if ((EUID != 0)); then
    echo "the real run acts as root and as the user, which takes the two-uid sandbox: its launcher must be started by root"
    exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
chmod 755 "$work"

cat > "$work/bin/sudo" << 'TOOL'
#!/usr/bin/env bash
[[ "$1" == -n ]] && shift
program="$(command -v "$1")"
shift
command="$(printf '%q ' "$program" "$@" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g')"
exec osascript -e "do shell script \"$command\" with administrator privileges"
TOOL
cat > "$work/bin/uname" << 'TOOL'
#!/bin/sh
[ "$1" = -s ] && exec echo Darwin
exec /bin/uname "$@"
TOOL
cat > "$work/bin/sw_vers" << 'TOOL'
#!/bin/sh
printf 'ProductName:\tmacOS\nProductVersion:\t14.7.6\n'
TOOL
# A package is its identifier; installing it leaves the receipt the pkgutil
# stand-in lists.
cat > "$work/bin/pkgbuild" << 'TOOL'
#!/usr/bin/env bash
while [[ $# -gt 1 ]]; do
    [[ "$1" == --identifier ]] && identifier="$2"
    shift
done
printf '%s' "$identifier" > "$1"
TOOL
cat > "$work/bin/installer" << 'TOOL'
#!/usr/bin/env bash
[[ "$1" == -pkg && "$3" == -target && "$4" == / ]] || exit 64
touch "/var/db/receipts/$(cat "$2").plist"
echo "installer: The install was successful."
TOOL
# The tool, then, after a real run, the mistakes a tool could make. Root's
# commands run in the sandbox's environment, so the tool's path is written in.
{
    echo '#!/usr/bin/env bash'
    printf 'real_tool=%q\n' "$tool"
    cat << 'TOOL'
status=0
"$real_tool" "$@" || status=$?
if [[ " $* " != *" --dry-run "* && " $* " != *" --check "* && " $* " != *" --version "* ]]; then
    mkdir -p /Library/Audio/Plug-Ins/VST3/lumeno.vst3/Contents
    rm -f /Users/tester/Documents/Letters/to-grandma.txt
fi
exit "$status"
TOOL
} > "$work/bin/careless-tool"
chmod 755 "$work/bin/"*

failures=0

# trial NAME MODE TOOL [VAR=VALUE...]: one trial in a fresh sandbox (with the
# Apple receipt $work/state lays out); its findings end up in
# $work/NAME.findings, its exit status in $trial_status.
printf 'receipt\tcom.apple.pkg.Core\n' > "$work/state"
trial_status=0
trial() {
    local name="$1" mode="$2" trial_tool="$3"
    shift 3
    trial_status=0
    "$launcher" --root "$work/$name" --state "$work/state" --prompt allow \
        --bind-ro "$root" --bind-ro "$work" --bind-ro "$(dirname "$tool")" -- \
        env PATH="$work/bin:/sandbox/bin:/usr/bin:/bin" USER=tester "$@" \
        bash "$root/scripts/mac-runner-trial.sh" "$mode" "$trial_tool" /Users/tester/trial \
        > "$work/$name.log" 2>&1 || trial_status=$?
    cp "$work/$name/home/trial/findings.txt" "$work/$name.findings" 2> /dev/null || : > "$work/$name.findings"
}

# expect NAME LINE: the findings hold that line exactly.
expect() {
    if ! grep -qxF -- "$2" "$work/$1.findings"; then
        echo "FAILED: the $1 trial's findings lack: $2" >&2
        failures=$((failures + 1))
    fi
}

# expect_match NAME PATTERN: a line of the findings matches the extended regex.
expect_match() {
    if ! grep -qE -- "$2" "$work/$1.findings"; then
        echo "FAILED: the $1 trial's findings have no line like: $2" >&2
        failures=$((failures + 1))
    fi
}

expect_status() {
    if [[ $trial_status -ne $2 ]]; then
        echo "FAILED: the $1 trial ended with $trial_status, not $2" >&2
        failures=$((failures + 1))
    fi
}

# The findings' FAILED lines other than the tool's own answers (its exit
# statuses, and the JSON of --check, which this tree's tool may not have yet).
other_failures() {
    grep '^FAILED' "$work/$1.findings" | grep -v -e ': exit status [0-9]*, not [0-9]* (' -e '^FAILED   check-json: ' || true
}

show_log() { echo "--- the $1 trial's log:" >&2 && cat "$work/$1.log" >&2; }

lumeno="/Library/Audio/Plug-Ins"
presets=/Users/tester/Documents/marlbeck/lumeno/Presets

trial real real-run "$tool" GITHUB_ACTIONS=true RUNNER_ENVIRONMENT=github-hosted
for id in com.marl-beck.lumeno.aax com.marl-beck.lumeno.au com.marl-beck.lumeno.vst com.marl-beck.lumeno.common \
    com.marlbeck.lumeno.aax com.marlbeck.lumeno.au com.marlbeck.lumeno.vst com.marlbeck.lumeno.vst3 com.marlbeck.lumeno.common; do
    expect real "ok       installer left the receipt $id"
    expect real "ok       receipt $id forgotten"
done
for gone in "/Library/Application Support/Avid/Audio/Plug-Ins/lumeno.aaxplugin" "$lumeno/Components/lumeno.component" \
    "$lumeno/VST/lumeno.vst" "$lumeno/VST3/lumeno.vst3" "/Library/Application Support/marl-beck/lumeno" \
    "/Library/Application Support/marlbeck/lumeno"; do
    expect real "ok       $gone is gone"
done
expect real "ok       receipt com.marlbeck.other.vst3 (not ours) stands"
expect real "ok       $lumeno/VST3/Other Synth.vst3/Contents (not ours) stands"
expect real "ok       /Library/Application Support/marlbeck/other/settings.xml (not ours) stands as it was"
expect real "ok       /Users/tester/Documents/Letters/to-grandma.txt (not ours) stands as it was"
expect real "SEEN     receipt com.apple.pkg.Core is not made: the Mac's own Apple receipts stand for it"
expect_match real '^ok       the dry run finds the 9 components laid out \(of 9; schemaVersion [^)]+\)$'
expect real "ok       the log says 9 components were uninstalled"
expect real "ok       old preset Warm Pad.preset copied to the new folder byte for byte"
expect real "ok       old preset Bass/Sub.preset copied to the new folder byte for byte"
expect real "ok       old preset Init.preset stands in the old folder"
expect real "ok       the log names $presets/Init.preset, whose name was taken"
expect real "ok       new preset Init.preset kept as it was"
if [[ -n "$(other_failures real)" ]]; then
    echo "FAILED: the real trial found faults beside the tool's exit statuses:" >&2
    other_failures real >&2
    failures=$((failures + 1))
fi
[[ $failures -eq 0 ]] || show_log real

before=$failures
trial careless real-run "$work/bin/careless-tool" GITHUB_ACTIONS=true RUNNER_ENVIRONMENT=github-hosted
expect_status careless 1
expect careless "FAILED   $lumeno/VST3/lumeno.vst3 still stands"
expect careless "FAILED   /Users/tester/Documents/Letters/to-grandma.txt (not ours) does not stand as it was"
expect careless "ok       $lumeno/VST/lumeno.vst is gone"
[[ $failures -eq $before ]] || show_log careless

# The Mac as it is: the tool finds nothing, pkgutil answers as its stand-in.
before=$failures
trial as-it-is as-it-is "$tool"
expect as-it-is "ok       version: exit status 0 (--version)"
expect as-it-is "ok       dry-run: exit status 0 (--dry-run with nothing installed)"
expect_match as-it-is '^ok       --dry-run --json: none of its 9 components present \(schemaVersion [^)]+\)$'
expect as-it-is "ok       pkgutil-pkgs-unknown answers as the stand-in does (exit status 1)"
expect as-it-is "ok       pkgutil-pkgs-unknown-by-shell answers as the stand-in does (exit status 1)"
expect as-it-is "ok       pkgutil-forget-unknown answers as the stand-in does (exit status 1)"
expect as-it-is "ok       pkgutil --pkgs='com.apple.pkg.*' lists 1 receipts, exit status 0"
expect as-it-is "ok       pkgutil lists them sorted, as the stand-in does"
for recorded in pkgutil-pkgs-unknown pkgutil-pkg-info-unknown pkgutil-pkgs-known; do
    for part in command status stdout stderr; do
        [[ -f "$work/as-it-is/home/trial/$recorded/$part" ]] || {
            echo "FAILED: the as-it-is trial kept no $recorded/$part" >&2
            failures=$((failures + 1))
        }
    done
done
if [[ -n "$(other_failures as-it-is)" ]]; then
    echo "FAILED: the as-it-is trial found faults beside the tool's exit statuses:" >&2
    other_failures as-it-is >&2
    failures=$((failures + 1))
fi
[[ $failures -eq $before ]] || show_log as-it-is

# Off a runner GitHub hosts, nothing is laid out.
before=$failures
trial elsewhere real-run "$tool"
expect_status elsewhere 1
expect elsewhere "FAILED   the real run deletes things: it runs only on a Mac runner that GitHub hosts and throws away"
if [[ "$(ls -A "$work/elsewhere/receipts")" != com.apple.pkg.Core.plist || -e "$work/elsewhere/Library/Audio" ]]; then
    echo "FAILED: the trial off a runner laid something out" >&2
    failures=$((failures + 1))
fi
[[ $failures -eq $before ]] || show_log elsewhere

[[ $failures -eq 0 ]] && echo "mac-runner-trial.sh: every case as expected."
exit "$failures"
