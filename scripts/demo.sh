#!/usr/bin/env bash
# Builds the uninstaller and starts it in a sandbox that holds a sample
# installation of every component of both layouts. With a display, you press
# the button and answer the administrator prompt yourself. Without one, it runs
# under Xvfb, presses the button itself and saves screenshots and the log.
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

# Xvfb picks a free display itself and writes its number to the file, so
# servers started meanwhile by tests never collide with this one.
exec {display_out}> "$out/display"
Xvfb -displayfd "$display_out" -screen 0 1024x768x24 -noreset -nolisten tcp > "$out/xvfb.log" 2>&1 &
xvfb=$!
exec {display_out}>&-
program_pid=""
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2> /dev/null || true
    kill "$xvfb" 2> /dev/null || true
}
trap cleanup EXIT

display=""
for _ in $(seq 100); do
    display="$(head -n 1 "$out/display")"
    [ -n "$display" ] && DISPLAY=":$display" xdpyinfo > /dev/null 2>&1 && break
    display=""
    sleep 0.1
done
[ -n "$display" ] || { echo "Xvfb did not start; see $out/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"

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

eval "$(xdotool getwindowgeometry --shell "$window")"
click() { xdotool mousemove "$((X + $1))" "$((Y + $2))" click 1; }

read_log() {
    click 300 100
    xdotool key ctrl+a ctrl+c
    sleep 0.3
    xclip -o -selection clipboard 2> /dev/null || true
}

list_machine > "$out/before.txt"
import -window "$window" "$out/before.png"

click 680 578 # the button, at the bottom right

for _ in $(seq 120); do
    log="$(read_log)"
    case "$log" in
        *"Hoorraah!"* | *"There was errors"* | *"Could not"*) break ;;
    esac
    sleep 0.5
done
printf '%s\n' "$log" > "$out/log.txt"
click 300 20 # drops the selection again, for the picture
sleep 0.3
import -window "$window" "$out/after.png"
list_machine > "$out/after.txt"

click 680 578 # now "close"
for _ in $(seq 50); do kill -0 "$program_pid" 2> /dev/null || break; sleep 0.2; done
status=0
wait "$program_pid" || status=$?
program_pid=""

echo "No display: ran under Xvfb and pressed the button."
echo "  before:  $out/before.png  (files: $out/before.txt)"
echo "  after:   $out/after.png   (files: $out/after.txt)"
echo "  log:     $out/log.txt"
echo "  machine: $machine"
echo "The program exited with status $status. Its log:"
echo
cat "$out/log.txt"
