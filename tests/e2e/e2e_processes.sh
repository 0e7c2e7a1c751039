# The processes of an end-to-end test of the window, shared by window_e2e.sh (Linux) and
# windows_e2e.sh (Wine): ending a child, a guard for the whole run, and bounded waits. Sourced;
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
