#!/bin/sh
# Runs inside the sandbox: starts the program, and one more copy beside it for
# every line read from the REQUESTS fifo. All copies share the sandbox's
# private /var/tmp, and with it the program's single-instance lock. Each extra
# copy's exit status goes to descriptor 3 as "copy exited N"; any other line
# than "again" is a shell command run beside the program instead, and its
# status goes there the same way. The session ends with the first copy, and
# with its exit status.
#
# usage: program-session.sh PROGRAM REQUESTS

program=$1
requests=$2

"$program" &
first=$!

(
    while read -r request < "$requests"; do
        if [ "$request" = again ]; then
            "$program"
        else
            sh -c "$request"
        fi
        echo "copy exited $?" >&3
    done
) &
listener=$!

wait "$first"
status=$?
kill "$listener" 2> /dev/null
exit "$status"
