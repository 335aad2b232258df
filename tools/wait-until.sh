# shellcheck shell=sh
# Sourced by the scripts that wait for something they cannot be told of, such as a window, a pixel
# or another program's state on an X display: wait_until SECONDS COMMAND [ARGUMENTS] runs the
# command until it succeeds, for at most SECONDS by the clock (so that slow looks do not stretch the
# limit), looking again every 0.05 s; it fails when time is up.
wait_until() {
    wait_deadline=$(( $(date +%s%N) + $1 * 1000000000 ))
    shift
    until "$@"; do
        [ "$(date +%s%N)" -lt "$wait_deadline" ] || return 1
        sleep 0.05
    done
}
