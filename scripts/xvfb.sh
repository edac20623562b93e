# shellcheck shell=bash
# Sourced by the scripts that need an X server of their own (the demo, the
# benchmarks). start_xvfb FOLDER starts Xvfb on a display number it picks
# itself, so servers that tests start meanwhile never collide with it, waits
# until it accepts clients and sets xvfb_display (":N"); its log goes to
# FOLDER/xvfb.log. stop_xvfb ends it.

xvfb_pid=""
xvfb_display=""

start_xvfb() {
    local folder=$1 number="" number_out
    exec {number_out}> "$folder/display"
    Xvfb -displayfd "$number_out" -screen 0 1024x768x24 -noreset -nolisten tcp > "$folder/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec {number_out}>&-

    for _ in $(seq 100); do
        number="$(head -n 1 "$folder/display")"
        [ -n "$number" ] && DISPLAY=":$number" xdpyinfo > /dev/null 2>&1 && break
        number=""
        sleep 0.1
    done

    [ -n "$number" ] || { echo "Xvfb did not start; see $folder/xvfb.log" >&2; return 1; }
    # shellcheck disable=SC2034 # read by the scripts that source this one
    xvfb_display=":$number"
}

stop_xvfb() {
    [ -n "$xvfb_pid" ] || return 0
    kill "$xvfb_pid" 2> /dev/null || true
    wait "$xvfb_pid" 2> /dev/null || true
    xvfb_pid=""
}
