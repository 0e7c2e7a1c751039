#!/usr/bin/env bash
# End-to-end test of the main window: the built trelk-converter runs in its own Xvfb and is
# driven with xdotool the way a person uses it. It loads a copy of the example set through
# the open dialog (Ctrl+O), converts it, reads the status line, opens the viewer of charset 00
# and closes it again; then the set is rewritten on disk and converted again at once (Ctrl+S);
# then, with the limit lowered below the set's counts, it converts with fitting ticked; then
# the program is started with a file on its command line and converts it (F5); last, a
# run at a scale factor of 2 must open wholly on the screen and show both pictures doubled,
# each pixel a block of 2 x 2. Every NAME.dat the window writes
# must equal, byte for byte, the one trelk2dat writes for another copy of the same set.
# Screenshots of the main window and of the viewer go to the artefact folder.
#
# usage: window_e2e.sh TRELK_CONVERTER TRELK2DAT EXAMPLES_DIR PRINT_LAYOUT ARTEFACT_DIR
#
# Every wait is bounded; a missing tool, a window that does not come, a file that is not
# written or a difference fails the test with a message saying which step it was.
set -euo pipefail

readonly WaitSeconds=20   # longest wait for any one window, focus or file
readonly TotalSeconds=100 # the whole run, as a guard beside the bounds of the single steps
readonly PollSeconds=0.05
readonly program=trelk-converter
source "$(dirname "${BASH_SOURCE[0]}")/e2e_processes.sh"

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
for tool in Xvfb xdotool xclip xprop import identify compare convert cmp timeout awk; do
    command -v "$tool" >/dev/null ||
        fail "the tool '$tool' is missing (Debian packages: xvfb xdotool xclip x11-utils imagemagick)"
done
for file in "$converter" "$cli" "$print_layout"; do
    [[ -x $file ]] || fail "no program at $file"
done
for ext in FNT SCR COL; do
    [[ -f $examples/scene.$ext ]] || fail "no example file $examples/scene.$ext"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/trelk-e2e.XXXXXX")
mkdir -p "$artefacts"
rm -f "$artefacts/window.png" "$artefacts/viewer.png" "$artefacts/fitted.png" \
    "$artefacts/window-x2.png" "$artefacts/failure.png"

xvfb_pid=
app_pid=
guard_pid=
cleanup()
{
    set +e  # every step of the clean-up runs, whatever the one before it returned
    stop_all $guard_pid $app_pid $xvfb_pid
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM

start_guard

# The place of a control of the main window, "left top width height" in client pixels, as a
# window of the same program has it (print_layout, run once below).
place_of()
{
    local line
    line=$(grep -E "^$1 [0-9]+ [0-9]+ [0-9]+ [0-9]+$" "$work/layout") ||
        fail "no place of $1 in the output of print_layout"
    echo "${line#* }"
}

# Clicks a control of the main window with the pointer, at its place on the screen: the
# window's client origin from the X server plus the control's place. By default the middle;
# "left" clicks 20 pixels in from its left, on the first line. A count clicks that often.
click_control()
{
    local left top width height
    read -r left top width height < <(place_of "$1")
    ((left + width <= WIDTH && top + height <= HEIGHT)) ||
        fail "$1 at $left,$top ${width}x$height lies outside the window of ${WIDTH}x$HEIGHT"
    local x=$((X + left + width / 2)) y=$((Y + top + height / 2))
    if [[ ${2:-} == left ]]; then
        x=$((X + left + 20)) y=$((Y + top + 6))
    fi
    timeout 5 xdotool mousemove --sync "$x" "$y" click --repeat "${3:-1}" --delay 80 1 ||
        fail "could not click $1 at $x,$y"
}

# Starts the program with the given arguments in the X server, at the given scale factor;
# sets app_pid. Its settings (the dialogs' folders) stay in the temporary folder, and apart
# from the scale factor, the scaling is that of a plain 96 dpi screen.
start_converter()
{
    local scale=$1
    shift
    env -u WAYLAND_DISPLAY -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_FONT_DPI \
        -u QT_AUTO_SCREEN_SCALE_FACTOR -u QT_ENABLE_HIGHDPI_SCALING -u QT_STYLE_OVERRIDE \
        QT_SCALE_FACTOR="$scale" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
        XDG_CONFIG_HOME="$work/config" HOME="$work" "$converter" "$@" >"$work/converter.log" 2>&1 &
    app_pid=$!
}

stop_converter()
{
    stop "$app_pid"
    app_pid=
}

# Gives the main window the keyboard and sends it keys.
keys_to_main()
{
    timeout 5 xdotool windowfocus --sync "$main" || fail "could not focus the main window"
    wait_for "keyboard focus in the main window" focus_is "$main" >/dev/null
    timeout 5 xdotool key --clearmodifiers "$@" || fail "could not press $*"
}

# The text of the status line: selected with a triple click, as a person would to copy it,
# and read from the X selection.
status_line()
{
    click_control StaticText19 left 3
    timeout 5 xclip -o -selection primary 2>/dev/null
}

# Converts the set of FILE with trelk2dat into its folder; fails the test when it cannot.
cli_convert()
{
    local output
    output=$("$cli" "$1" 2>&1) || fail "trelk2dat failed on $1: $output"
    printf '%s' "$output"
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
    [[ $(xdotool getdisplaygeometry) == "2048 1280" ]]
}

# Distinct colours in a region "WxH+X+Y" of a picture.
colours_in()
{
    identify -format '%k' "$1[$2]"
}

"$print_layout" >"$work/layout" 2>"$work/layout.log" ||
    fail "print_layout failed: $(cat "$work/layout.log")"

# --- The X server -------------------------------------------------------------------------
mkdir -p "$work/gui" "$work/cli" "$work/cli2" "$work/cmd" "$work/fit" "$work/runtime" "$work/config"
chmod 700 "$work/runtime"
for ext in FNT SCR COL; do
    for folder in gui cli cli2; do
        cp "$examples/scene.$ext" "$work/$folder/"
    done
    # A name that is not UTF-8 reaches the window as the system's bytes.
    cp "$examples/scene.$ext" "$work/cmd/scene"$'\xff'".$ext"
done

# Large enough for the window at a scale factor of 2 (1019 x 604 logical pixels) only when it
# stands in the corner.
start_xvfb 2048x1280
wait_for "answer from the X server on $DISPLAY" screen_is_ours >/dev/null
note "Xvfb on $DISPLAY"

# --- The program --------------------------------------------------------------------------
start_converter 1
main=$(wait_for "main window" program_window '^The Trelk Screen Converter$')
eval "$(xdotool getwindowgeometry --shell "$main")"
note "main window $main at $X,$Y size ${WIDTH}x$HEIGHT"
icons=$(xprop -id "$main" _NET_WM_ICON) || fail "could not read the icons of the main window"
[[ $icons == *"Icon (16 x 16)"*"Icon (64 x 64)"* ]] ||
    fail "the main window does not carry the program's icon: ${icons:0:80}"

# --- Load the set through the open dialog, opened with Ctrl+O -------------------------------
keys_to_main ctrl+o
dialog=$(wait_for "open dialog" program_window '^Open$')
wait_for "keyboard focus in the open dialog" focus_is "$dialog" >/dev/null
# Keys go in once the dialog has shown its folder and stands still.
settle "$dialog"
note "open dialog $dialog"
timeout 10 xdotool type --delay 5 "$work/gui/scene.SCR" || fail "could not type the file name"
timeout 5 xdotool key Return || fail "could not press Return in the open dialog"
wait_for "close of the open dialog" window_gone '^Open$' >/dev/null
wait_for "the title naming the loaded set" program_window '^scene\.FNT - The Trelk Screen Converter$' >/dev/null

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

cli_output=$(cli_convert "$work/cli/scene.SCR")
cmp "$work/gui/scene.dat" "$work/cli/scene.dat" ||
    fail "scene.dat of the window differs from the one of trelk2dat"
[[ $cli_output =~ used\ ([0-9]+)\ ([0-9]+)\ ([0-9]+)\ ([0-9]+)\  ]] ||
    fail "no used counts in the output of trelk2dat: $cli_output"
used="${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
count00=${BASH_REMATCH[1]}

status=$(wait_for "the status line" status_line)
[[ $status == "Saved $work/gui/scene.dat · used $used"* ]] ||
    fail "the status line after converting reads '$status'"
note "status line: $status"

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
# The viewer's title counts the glyphs of charset 00 that trelk2dat reports first.
[[ $viewer_name == "$count00 Chars is used in Charset #00 (max.128 chars)" ]] ||
    fail "viewer title '$viewer_name' does not match trelk2dat's count $count00"

# Away from the status line, whose selection would show in the picture.
timeout 5 xdotool mousemove --sync 0 0 click 1 || fail "could not move the pointer away"
settled_capture "$main" "$artefacts/window.png"
note "screenshots in $artefacts"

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

# --- The set rewritten on disk, converted at once with Ctrl+S -------------------------------
convert_rewritten_set keys_to_main ctrl+s
status=$(wait_for "the status line" status_line)
[[ $status == "scene.FNT changed on disk and was read again. Saved $work/gui/scene.dat"* ]] ||
    fail "the status line after converting a rewritten set reads '$status'"
note "the rewritten set was read again before converting"

# --- Fitted to a limit of 46, which charsets 00 and 01 pass ---------------------------------
read -r left top width height < <(place_of UpDown1)
timeout 10 xdotool mousemove --sync $((X + left + width / 2)) $((Y + top + height * 3 / 4)) \
    click --repeat 40 --delay 30 1 || fail "could not click the down arrow of the limit"
click_control CheckBox2 left
cp "$work/gui/scene.dat" "$work/before.dat"
keys_to_main ctrl+s
wait_for "a new scene.dat, fitted" file_changed "$work/gui/scene.dat" "$work/before.dat" >/dev/null
cp "$work/gui/scene.FNT" "$work/gui/scene.SCR" "$work/gui/scene.COL" "$work/fit/"
fit_output=$("$cli" --fit -l 46 "$work/fit/scene.SCR" 2>&1) ||
    fail "trelk2dat --fit -l 46 failed on $work/fit/scene.SCR: $fit_output"
cmp "$work/gui/scene.dat" "$work/fit/scene.dat" ||
    fail "scene.dat of the window with fitting differs from the one of trelk2dat --fit -l 46"
status=$(wait_for "the status line" status_line)
[[ $status == "Saved $work/gui/scene.dat · used "*" · fitted by look to 46 glyphs a charset, "*" · "*" pixels differ from the picture: "*"positions merged"* ]] ||
    fail "the status line after a fitted conversion reads '$status'"
note "fitted: $status"
click_control CheckBox3 left
timeout 5 xdotool mousemove --sync 0 0 click 1 || fail "could not move the pointer away"
settled_capture "$main" "$artefacts/fitted.png"
stop_converter

# --- A file named on the command line, its name not UTF-8, converted with F5 ------------------
cmd_set="$work/cmd/scene"$'\xff'
start_converter 1 "$cmd_set.SCR"
main=$(wait_for "main window with the set of the command line" program_window '^scene.+\.FNT - The Trelk Screen Converter$')
keys_to_main F5
wait_for "$cmd_set.dat" test -f "$cmd_set.dat" >/dev/null
cmp "$cmd_set.dat" "$work/cli/scene.dat" ||
    fail "scene.dat of the set named on the command line differs from the one of trelk2dat"
note "the file named on the command line loaded and converted"
stop_converter

# --- At a scale factor of 2 the window opens wholly on the screen, its pictures doubled ------
mkdir -p "$work/x2"
cp "$examples/scene.FNT" "$examples/scene.SCR" "$examples/scene.COL" "$work/x2/"
start_converter 2 "$work/x2/scene.SCR"
main=$(wait_for "main window at a scale factor of 2" program_window '^scene\.FNT - The Trelk Screen Converter$')
eval "$(xdotool getwindowgeometry --shell "$main")"
read -r screen_width screen_height < <(xdotool getdisplaygeometry)
((X >= 0 && Y >= 0 && X + WIDTH <= screen_width && Y + HEIGHT <= screen_height)) ||
    fail "at a scale factor of 2 the window stands at $X,$Y size ${WIDTH}x$HEIGHT on a screen of ${screen_width}x$screen_height"
((WIDTH >= 2 * 1019)) || fail "at a scale factor of 2 the window is only $WIDTH pixels wide"
note "scale factor 2: window at $X,$Y size ${WIDTH}x$HEIGHT"
keys_to_main F5
wait_for "$work/x2/scene.dat" test -f "$work/x2/scene.dat" >/dev/null
timeout 5 xdotool mousemove --sync "$screen_width" "$screen_height" ||
    fail "could not move the pointer away"
settled_capture "$main" "$artefacts/window-x2.png"
# Each pixel of both pictures a block of 2 x 2 of its colour: the pictures of the window at
# scale 1, doubled without smoothing (-sample), to the pixel.
for preview in Image1 Image2; do
    read -r left top width height < <(place_of "$preview")
    convert "$artefacts/window.png[${width}x$height+$left+$top]" -sample 200% "$work/doubled.png" ||
        fail "could not double $preview of window.png"
    difference=$(compare -metric AE "$work/doubled.png" \
        "$artefacts/window-x2.png[$((2 * width))x$((2 * height))+$((2 * left))+$((2 * top))]" \
        null: 2>&1) ||
        fail "at a scale factor of 2, $preview differs from its picture doubled in $difference pixels"
done
note "scale factor 2: both pictures doubled exactly"
stop_converter

note "passed"
