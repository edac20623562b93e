#!/usr/bin/env bash
# Builds the uninstaller and starts it in a sandbox that holds a sample
# installation of every component of both layouts. With a display, you press
# the button and answer the administrator prompt yourself. Without one, it runs
# under Xvfb, presses the button itself from the keyboard and saves
# screenshots and the log.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${UNINSTALLER_BUILD_DIR:-$root/build}"
out="$root/out/demo"

"$root/scripts/install-dependencies.sh"
UNINSTALLER_BUILD_DIR="$build" UNINSTALLER_BUILD_TARGETS="Uninstaller sandbox_tools" \
    "$root/scripts/build.sh"

program="$build/Uninstaller_artefacts/Release/Uninstaller"
machine="$out/machine"
rm -rf "$out"
mkdir -p "$out"

run_in_sandbox() {
    "$build/uninstaller-sandbox" --root "$machine" --state "$root/demo/sample-installation.tsv" \
        --prompt "$1" --bind-ro "$build" -- "$program"
}

list_machine() {
    (cd "$machine" && find . -mindepth 1 | LC_ALL=C sort | sed 's|^\./||')
}

if [ -n "${DISPLAY:-}" ] && xdpyinfo > /dev/null 2>&1; then
    echo "Starting the uninstaller on $DISPLAY. Its machine is $machine"
    echo "(Library, opt, home = your Documents' parent, receipts). Press the button, answer the prompt."
    run_in_sandbox ask
    list_machine > "$out/after.txt"
    echo "What is left on the sandboxed machine: $out/after.txt"
    exit 0
fi

# shellcheck source=scripts/xvfb.sh
. "$root/scripts/xvfb.sh"
program_pid=""
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2> /dev/null || true
    stop_xvfb
}
trap cleanup EXIT
start_xvfb "$out"
export DISPLAY="$xvfb_display"

run_in_sandbox allow > "$out/program.log" 2>&1 &
program_pid=$!

window=""
for _ in $(seq 100); do
    window="$(xdotool search --name '^Uninstaller$' 2> /dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "The window did not appear; see $out/program.log" >&2; exit 1; }
sleep 1
xdotool windowfocus --sync "$window"

# The colour of one pixel of the window, at a point of the 700 x 600 layout.
pixel() {
    import -window "$window" "$out/pixel.png"
    convert "$out/pixel.png" -format "%[pixel:p{$1,$2}]" info:
}

# A point in the button's row that the start button covers and the much
# narrower "close" does not: the background shows there once the run is over.
background="$(pixel 5 578)"
vacated() { [ "$(pixel 520 578)" = "$background" ]; }
! vacated || { echo "The start button is not where the demo looks for it" >&2; exit 1; }

list_machine > "$out/before.txt"
import -window "$window" "$out/before.png"

# As a user without a mouse: the focus starts on the first list; two Tabs
# reach the button and Return presses it. One key at a time, as a hand types:
# sent in one burst right after the focus was given, the press did not happen.
for key in Tab Tab Return; do
    sleep 0.5
    xdotool key "$key"
done

for _ in $(seq 120); do
    vacated && break
    sleep 0.5
done
vacated || { echo "The run did not finish; see $out/program.log" >&2; exit 1; }
sleep 0.5
import -window "$window" "$out/after.png"
list_machine > "$out/after.txt"

# The run left the focus on "close": Tab goes to the log, which copies its
# text, and Shift+Tab back to "close", which Return presses.
xdotool key Tab ctrl+a ctrl+c
sleep 0.3
xclip -o -selection clipboard > "$out/log.txt" 2> /dev/null || true
xdotool key shift+Tab Return
for _ in $(seq 50); do kill -0 "$program_pid" 2> /dev/null || break; sleep 0.2; done
status=0
wait "$program_pid" || status=$?
program_pid=""
rm -f "$out/pixel.png"

echo "No display: ran under Xvfb and pressed the button with Tab, Tab, Return."
echo "  before:  $out/before.png  (files: $out/before.txt)"
echo "  after:   $out/after.png   (files: $out/after.txt)"
echo "  log:     $out/log.txt"
echo "  machine: $machine"
echo "The program exited with status $status. Its log:"
echo
cat "$out/log.txt"
