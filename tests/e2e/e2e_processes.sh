# The processes of an end-to-end test of the window, shared by window_e2e.sh (Linux),
# windows_e2e.sh and windows_dpi.sh (Wine): ending a child, a guard for the whole run, bounded
# waits and an Xvfb of the run's own. Sourced;
# the test defines fail, sets work, program (its name in messages), WaitSeconds,
# TotalSeconds and PollSeconds, and keeps xvfb_pid and app_pid up to date.

# Ends a child: TERM, up to 5 s to go, then KILL.
stop()
{
    local pid=$1 tries
    kill "$pid" 2>/dev/null || return 0
    for ((tries = 0; tries < 50; ++tries)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# A guard for the whole run beside the bounds of the single steps: after TotalSeconds it
# signals this script, which fails and cleans up. Its output goes nowhere, so that a guard
# still sleeping holds no pipe of the caller open. Sets guard_pid.
start_guard()
{
    trap 'fail "the run took longer than $TotalSeconds s"' USR1
    (
        trap 'kill "$sleep_pid" 2>/dev/null; exit 0' TERM
        sleep "$TotalSeconds" &
        sleep_pid=$!
        wait "$sleep_pid" && kill -USR1 $$
    ) >/dev/null 2>&1 &
    guard_pid=$!
}

# Polls a command every PollSeconds until it succeeds, for at most WaitSeconds; also stops
# when Xvfb or the program has ended. Prints the command's output of the successful try.
# Whether they still run is asked before each try, so that a try made after one ended
# decides: the end of the program may be what is waited for, or may come with it.
wait_for()
{
    local what=$1
    shift
    local deadline=$((SECONDS + WaitSeconds))
    local output xvfb_ended app_ended
    while true; do
        xvfb_ended=false
        app_ended=false
        kill -0 "$xvfb_pid" 2>/dev/null || xvfb_ended=true
        [[ -n $app_pid ]] && ! kill -0 "$app_pid" 2>/dev/null && app_ended=true
        if output=$("$@" 2>/dev/null); then
            printf '%s' "$output"
            return 0
        fi
        if $xvfb_ended; then
            fail "Xvfb ended while waiting for $what: $(cat "$work/xvfb.log" 2>/dev/null)"
        fi
        if $app_ended; then
            fail "$program ended while waiting for $what"
        fi
        ((SECONDS < deadline)) || fail "no $what within $WaitSeconds s"
        sleep "$PollSeconds"
    done
}

# Starts an Xvfb of the run's own with one screen of the given size, "WIDTHxHEIGHT", and
# exports DISPLAY for it; sets xvfb_pid.
start_xvfb()
{
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local display
    display=$(wait_for "display number from Xvfb" awk 'NR == 1 && /^[0-9]+$/ { print; found = 1 } END { exit !found }' "$work/display") ||
        { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb ended"; }
    export DISPLAY=":$display"
}

# The end of a run: the processes given stopped in their order, the work folder removed.
stop_all()
{
    local pid
    for pid in "$@"; do
        stop "$pid"
    done
    rm -rf "$work"
}
