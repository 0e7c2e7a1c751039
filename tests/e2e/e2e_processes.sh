# The processes of an end-to-end test of the window, shared by window_e2e.sh (Linux),
# windows_e2e.sh and windows_dpi.sh (Wine): ending a child, a guard for the whole run, bounded
# waits, an Xvfb of the run's own, and the step that rewrites the set on disk. Sourced; the test
# defines fail (and cli_convert for that step), sets work, program (its name in messages),
# WaitSeconds, TotalSeconds and PollSeconds, and keeps xvfb_pid and app_pid up to date.

# Whether a file differs from a copy of what it held before.
file_changed()
{
    ! cmp -s "$1" "$2"
}

# Rewrites 64 bytes of scene.FNT (the first glyphs of charset 0) in "$work/gui" and
# "$work/cli2", runs the command given (keys that make the window convert), and checks that the
# window's new scene.dat is trelk2dat's conversion of the rewritten set (cli_convert, defined by
# the test).
convert_rewritten_set()
{
    local folder
    cp "$work/gui/scene.dat" "$work/before.dat"
    for folder in gui cli2; do
        head -c 64 /dev/zero | tr '\0' 'U' |
            dd of="$work/$folder/scene.FNT" bs=64 seek=0 conv=notrunc status=none ||
            fail "could not rewrite $work/$folder/scene.FNT"
    done
    "$@"
    wait_for "a new scene.dat from the rewritten set" file_changed "$work/gui/scene.dat" \
        "$work/before.dat" >/dev/null
    cli_convert "$work/cli2/scene.SCR" >/dev/null
    cmp "$work/gui/scene.dat" "$work/cli2/scene.dat" ||
        fail "after the set changed on disk, scene.dat of the window is not the conversion of the new set"
}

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
