#!/usr/bin/env bash
# End-to-end test of the main window: the built trelk-converter runs in its own Xvfb and is
# driven with xdotool the way a person uses it. It loads a copy of the example set through
# the open dialog, converts it, opens the viewer of charset 00 and closes it again. The NAME.dat
# it writes must equal, byte for byte, the one trelk2dat writes for another copy of the set.
# Screenshots of the main window and of the viewer go to the artefact folder.
#
# usage: window_e2e.sh TRELK_CONVERTER TRELK2DAT EXAMPLES_DIR PRINT_LAYOUT ARTEFACT_DIR
#
# Every wait is bounded; a missing tool, a window that does not come, a file that is not
# written or a difference fails the test with a message saying which step it was.
set -euo pipefail

readonly WaitSeconds=20   # longest wait for any one window, focus or file
readonly TotalSeconds=45  # the whole run, as a guard beside the bounds of the single steps

fail()
{
    echo "window_e2e: FAIL: $*" >&2
    if [[ -n ${app_pid:-} ]] && [[ -s ${work:-}/converter.log ]]; then
        echo "--- trelk-converter output:" >&2
        cat "$work/converter.log" >&2
    fi
    # A picture of the whole screen at the moment of failure helps to see what went wrong.
    if [[ -n ${DISPLAY:-} && -n ${artefacts:-} ]]; then
        if timeout 5 import -window root "$artefacts/failure.png" 2>/dev/null; then
            echo "window_e2e: screen at failure: $artefacts/failure.png" >&2
        fi
    fi
    exit 1
}

note()
{
    printf 'window_e2e: %5.2fs %s\n' "$(elapsed)" "$*"
}

elapsed()
{
    local now
    now=$(date +%s.%N)
    awk -v a="$start" -v b="$now" 'BEGIN { printf "%.2f", b - a }'
}

[[ $# -eq 5 ]] || { echo "usage: $0 TRELK_CONVERTER TRELK2DAT EXAMPLES_DIR PRINT_LAYOUT ARTEFACT_DIR" >&2; exit 2; }
converter=$1
cli=$2
examples=$3
print_layout=$4
artefacts=$5
start=$(date +%s.%N)

# The tools are required: without them the test fails instead of passing unseen.
for tool in Xvfb xdotool import identify compare cmp timeout awk; do
    command -v "$tool" >/dev/null ||
        fail "the tool '$tool' is missing (Debian packages: xvfb xdotool imagemagick)"
done
for file in "$converter" "$cli" "$print_layout"; do
    [[ -x $file ]] || fail "no program at $file"
done
for ext in FNT SCR COL; do
    [[ -f $examples/scene.$ext ]] || fail "no example file $examples/scene.$ext"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/trelk-e2e.XXXXXX")
mkdir -p "$artefacts"
rm -f "$artefacts/window.png" "$artefacts/viewer.png" "$artefacts/failure.png"

xvfb_pid=
app_pid=
guard_pid=
# Ends a child: TERM, up to 5 s to go, then KILL.
stop()
{
    local pid=$1 tries
    kill "$pid" 2>/dev/null || return 0
    for ((tries = 0; tries < 50; ++tries)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
cleanup()
{
    set +e  # every step of the clean-up runs, whatever the one before it returned
    local pid
    for pid in $guard_pid $app_pid $xvfb_pid; do
        stop "$pid"
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM

# A guard for the whole run beside the bounds of the single steps: after TotalSeconds it
# signals this script, which fails and cleans up. Its output goes nowhere, so that a guard
# still sleeping holds no pipe of the caller open.
trap 'fail "the run took longer than $TotalSeconds s"' USR1
(
    trap 'kill "$sleep_pid" 2>/dev/null; exit 0' TERM
    sleep "$TotalSeconds" &
    sleep_pid=$!
    wait "$sleep_pid" && kill -USR1 $$
) >/dev/null 2>&1 &
guard_pid=$!

# Polls a command every 50 ms until it succeeds, for at most WaitSeconds; also stops when the
# program has ended. Prints the command's output of the successful try.
wait_for()
{
    local what=$1
    shift
    local deadline=$((SECONDS + WaitSeconds))
    local output
    while true; do
        if output=$("$@" 2>/dev/null); then
            printf '%s' "$output"
            return 0
        fi
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            fail "Xvfb ended while waiting for $what: $(cat "$work/xvfb.log")"
        fi
        if [[ -n $app_pid ]] && ! kill -0 "$app_pid" 2>/dev/null; then
            fail "trelk-converter ended while waiting for $what"
        fi
        ((SECONDS < deadline)) || fail "no $what within $WaitSeconds s"
        sleep 0.05
    done
}

# The place of a control of the main window, "left top width height" in client pixels, as a
# window of the same program has it (print_layout, run once below).
place_of()
{
    local line
    line=$(grep -E "^$1 [0-9]+ [0-9]+ [0-9]+ [0-9]+$" "$work/layout") ||
        fail "no place of $1 in the output of print_layout"
    echo "${line#* }"
}

# Clicks the middle of a control of the main window with the pointer, at its place on the
# screen: the window's client origin from the X server plus the control's place.
click_control()
{
    local left top width height
    read -r left top width height < <(place_of "$1")
    ((left + width <= WIDTH && top + height <= HEIGHT)) ||
        fail "$1 at $left,$top ${width}x$height lies outside the window of ${WIDTH}x$HEIGHT"
    local x=$((X + left + width / 2)) y=$((Y + top + height / 2))
    timeout 5 xdotool mousemove --sync "$x" "$y" click 1 || fail "could not click $1 at $x,$y"
}

# The visible window of the program whose title matches the extended regular expression.
program_window()
{
    xdotool search --all --onlyvisible --pid "$app_pid" --name "$1" | head -n 1 | grep .
}

focus_is()
{
    [[ $(xdotool getwindowfocus) == "$1" ]]
}

window_gone()
{
    ! xdotool search --all --onlyvisible --pid "$app_pid" --name "$1" >/dev/null
}

# Waits until a window's pixels no longer change: the program paints after mapping and after
# an expose, so this waits until two captures in a row agree.
settle()
{
    local window=$1
    local previous= current deadline=$((SECONDS + WaitSeconds))
    while true; do
        current=$(timeout 5 import -window "$window" ppm:- 2>/dev/null | md5sum) ||
            fail "could not capture window $window"
        [[ $current == "$previous" ]] && return 0
        ((SECONDS < deadline)) || fail "window $window kept changing for $WaitSeconds s"
        previous=$current
        sleep 0.1
    done
}

# A screenshot of a window once it is drawn.
settled_capture()
{
    local window=$1 target=$2
    settle "$window"
    timeout 5 import -window "$window" -define png:exclude-chunks=date,time "$target" ||
        fail "could not write $target"
}

# The size of the screen as a client sees it; the display answers once the server is ours
# and up.
screen_is_ours()
{
    [[ $(xdotool getdisplaygeometry) == "1280 800" ]]
}

# Distinct colours in a region "WxH+X+Y" of a picture.
colours_in()
{
    identify -format '%k' "$1[$2]"
}

"$print_layout" >"$work/layout" 2>"$work/layout.log" ||
    fail "print_layout failed: $(cat "$work/layout.log")"

# --- The X server -------------------------------------------------------------------------
mkdir -p "$work/gui" "$work/cli" "$work/runtime" "$work/config"
chmod 700 "$work/runtime"
for ext in FNT SCR COL; do
    cp "$examples/scene.$ext" "$work/gui/"
    cp "$examples/scene.$ext" "$work/cli/"
done

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=$(wait_for "display number from Xvfb" awk 'NR == 1 && /^[0-9]+$/ { print; found = 1 } END { exit !found }' "$work/display") ||
    { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb ended"; }
export DISPLAY=":$display"
wait_for "answer from the X server on $DISPLAY" screen_is_ours >/dev/null
note "Xvfb on $DISPLAY"

# --- The program --------------------------------------------------------------------------
# The program's own settings (the open dialog's history) stay in the temporary folder; the
# scaling is that of a plain 96 dpi screen whatever the caller's environment says.
env -u WAYLAND_DISPLAY -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_FONT_DPI \
    -u QT_AUTO_SCREEN_SCALE_FACTOR -u QT_ENABLE_HIGHDPI_SCALING -u QT_STYLE_OVERRIDE \
    QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
    HOME="$work" "$converter" >"$work/converter.log" 2>&1 &
app_pid=$!

main=$(wait_for "main window" program_window '^The Trelk Screen Converter$')
eval "$(xdotool getwindowgeometry --shell "$main")"
note "main window $main at $X,$Y size ${WIDTH}x$HEIGHT"

# --- Load the set through the open dialog ---------------------------------------------------
click_control BitBtn1
dialog=$(wait_for "open dialog" program_window '^Open$')
wait_for "keyboard focus in the open dialog" focus_is "$dialog" >/dev/null
# Keys go in once the dialog has shown its folder and stands still.
settle "$dialog"
note "open dialog $dialog"
timeout 10 xdotool type --delay 5 "$work/gui/scene.SCR" || fail "could not type the file name"
timeout 5 xdotool key Return || fail "could not press Return in the open dialog"
wait_for "close of the open dialog" window_gone '^Open$' >/dev/null

# --- Convert ----------------------------------------------------------------------------
click_control BitBtn3
# The file is written beside it and renamed into place, so once there it is complete.
wait_for "$work/gui/scene.dat" test -f "$work/gui/scene.dat" >/dev/null
size=$(stat -c %s "$work/gui/scene.dat")
[[ $size -eq 5206 ]] || fail "scene.dat from the window has $size bytes, not 5206"
note "scene.dat written by the window"
# A message box would mean the conversion complained.
others=$(xdotool search --all --onlyvisible --pid "$app_pid" --name '' | grep -vx "$main" || true)
[[ -z $others ]] || fail "unexpected window after converting: $(xdotool getwindowname "${others%%$'\n'*}")"

# --- The viewer of charset 00 -----------------------------------------------------------
click_control Button1
viewer_title='^[0-9]+ Chars is used in Charset #00 \(max\.128 chars\)$'
viewer=$(wait_for "viewer of charset 00" program_window "$viewer_title")
viewer_name=$(xdotool getwindowname "$viewer")
note "viewer $viewer: $viewer_name"
settled_capture "$viewer" "$artefacts/viewer.png"
wait_for "keyboard focus in the viewer" focus_is "$viewer" >/dev/null
timeout 5 xdotool key Escape || fail "could not press Escape in the viewer"
wait_for "close of the viewer" window_gone "$viewer_title" >/dev/null

settled_capture "$main" "$artefacts/window.png"
note "screenshots in $artefacts"

# --- The same set through trelk2dat -------------------------------------------------------
cli_output=$("$cli" "$work/cli/scene.SCR" 2>&1) || fail "trelk2dat failed: $cli_output"
[[ -f $work/cli/scene.dat ]] || fail "trelk2dat wrote no scene.dat"
cmp "$work/gui/scene.dat" "$work/cli/scene.dat" ||
    fail "scene.dat of the window differs from the one of trelk2dat"

# The viewer's title counts the glyphs of charset 00 that trelk2dat reports first.
[[ $cli_output =~ used\ ([0-9]+)\  ]] || fail "no used counts in the output of trelk2dat: $cli_output"
[[ $viewer_name == "${BASH_REMATCH[1]} Chars is used in Charset #00 (max.128 chars)" ]] ||
    fail "viewer title '$viewer_name' does not match trelk2dat's count ${BASH_REMATCH[1]}"

# --- What the window shows ----------------------------------------------------------------
# Both previews are drawn from the four display colours, pixel for pixel: a smoothed or blank
# preview has other colour counts. The example set converts without loss, so the output
# preview shows the same picture as the input preview.
read -r left top width height < <(place_of Image1)
input_region="${width}x$height+$left+$top"
read -r left top width height < <(place_of Image2)
output_region="${width}x$height+$left+$top"
for region in "$input_region" "$output_region"; do
    count=$(colours_in "$artefacts/window.png" "$region")
    [[ $count -ge 2 && $count -le 4 ]] ||
        fail "the preview at $region of window.png has $count colours, not 2 to 4"
done
difference=$(compare -metric AE "$artefacts/window.png[$input_region]" \
    "$artefacts/window.png[$output_region]" null: 2>&1) ||
    fail "the output preview differs from the input preview in $difference pixels"

note "passed"
