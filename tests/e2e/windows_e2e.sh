#!/usr/bin/env bash
# End-to-end test of the window on Windows: the built trelk-converter.exe runs under Wine in
# an Xvfb of its own and is driven with xdotool. It is started with a copy of the example set
# on its command line and converts it with F5; NAME.dat must equal, byte for byte, the one
# trelk2dat.exe writes for another copy, and both previews must show the picture in its
# colours. Then the viewer of charset 00 opens from Button1 and its title counts what
# trelk2dat counts; the set is rewritten on disk and Ctrl+S converts the new set; Ctrl+O opens
# the open dialog. The program runs as a portable copy, with trelk-converter.ini beside it:
# the folder of the set must be kept in that file and nothing written to the registry.
# Screenshots of the main window and of the viewer go to the artefact folder.
#
# usage: windows_e2e.sh WINE TRELK_CONVERTER_EXE TRELK2DAT_EXE EXAMPLES_DIR PRINT_LAYOUT_EXE
#                       ARTEFACT_DIR
#
# Every wait is bounded; a missing tool, a window that does not come, a file that is not
# written or a difference fails the test with a message saying which step it was.
set -euo pipefail

readonly WaitSeconds=30    # longest wait for any one window, focus or file (Wine starts slowly)
readonly TotalSeconds=150  # the whole run
readonly PollSeconds=0.1
readonly program=trelk-converter.exe
source "$(dirname "${BASH_SOURCE[0]}")/e2e_processes.sh"

fail()
{
    echo "windows_e2e: FAIL: $*" >&2
    if [[ -s ${work:-}/converter.log ]]; then
        echo "--- trelk-converter.exe output and Wine's messages (last lines):" >&2
        tail -n 40 "$work/converter.log" >&2
    fi
    keep_failure "$*"
    exit 1
}

# Keeps what tells a failure apart in ARTEFACT_DIR/failure: the message, the screen, the
# windows there were, the screenshots taken so far and the logs of Wine and Xvfb.
keep_failure()
{
    # Whatever of it can be kept: a step that fails here must not end the report early.
    set +e
    [[ -n ${artefacts:-} ]] || return 0
    local kept=$artefacts/failure
    mkdir -p "$kept"
    echo "$1" >"$kept/message.txt"
    if [[ -n ${DISPLAY:-} ]]; then
        timeout 5 import -window root "$kept/screen.png" 2>/dev/null
        timeout 5 xdotool search --all --name . 2>/dev/null | while read -r window; do
            echo "$window $(timeout 5 xdotool getwindowname "$window" 2>/dev/null)" \
                "$(timeout 5 xdotool getwindowgeometry "$window" 2>/dev/null | tr '\n' ' ')"
        done >"$kept/windows.txt"
        echo "focus: $(timeout 5 xdotool getwindowfocus 2>/dev/null)" >>"$kept/windows.txt"
    fi
    cp "$artefacts"/windows-*.png "${work:-/nonexistent}"/*.log "${work:-/nonexistent}"/layout \
        "$kept/" 2>/dev/null
    echo "windows_e2e: kept the failure in $kept" >&2
}

note()
{
    echo "windows_e2e: $((SECONDS))s $*"
}

[[ $# -eq 6 ]] || { echo "usage: $0 WINE TRELK_CONVERTER_EXE TRELK2DAT_EXE EXAMPLES_DIR PRINT_LAYOUT_EXE ARTEFACT_DIR" >&2; exit 2; }
wine=$1
converter=$2
cli=$3
examples=$4
print_layout=$5
artefacts=$6

for tool in Xvfb xdotool import identify compare cmp timeout "$wine" wineserver; do
    command -v "$tool" >/dev/null ||
        fail "the tool '$tool' is missing (Debian packages: xvfb xdotool imagemagick wine)"
done
for file in "$converter" "$cli" "$print_layout"; do
    [[ -f $file ]] || fail "no program at $file"
done
[[ -n ${WINEPREFIX:-} ]] || fail "WINEPREFIX is not set"

work=$(mktemp -d "${TMPDIR:-/tmp}/trelk-windows-e2e.XXXXXX")
mkdir -p "$artefacts"
rm -rf "$artefacts/windows-window.png" "$artefacts/windows-viewer.png" "$artefacts/failure"

xvfb_pid=
app_pid=
guard_pid=
cleanup()
{
    set +e
    [[ -n $app_pid ]] && stop "$app_pid"
    # Every Wine process of the prefix ends before its display does.
    [[ -n $xvfb_pid ]] && timeout 20 wineserver -k
    local pid
    for pid in $guard_pid $xvfb_pid; do
        stop "$pid"
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM
start_guard

# A visible window whose title matches the extended regular expression.
named_window()
{
    xdotool search --all --onlyvisible --name "$1" | head -n 1 | grep .
}

window_gone()
{
    ! xdotool search --all --onlyvisible --name "$1" >/dev/null
}

focus_is()
{
    [[ $(xdotool getwindowfocus) == "$1" ]]
}

# Gives a window the keyboard and sends it keys.
keys_to()
{
    local window=$1
    shift
    timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null ||
        timeout 5 xdotool windowfocus --sync "$window" || fail "could not focus window $window"
    wait_for "keyboard focus in window $window" focus_is "$window" >/dev/null
    timeout 5 xdotool key --clearmodifiers "$@" || fail "could not press $*"
}

# The place of a control of the main window, "left top width height" in client pixels.
place_of()
{
    local line
    line=$(grep -E "^$1 [0-9]+ [0-9]+ [0-9]+ [0-9]+" "$work/layout" | tr -d '\r') ||
        fail "no place of $1 in the output of print_layout"
    echo "${line#* }"
}

# Waits until a window's pixels no longer change, then writes a screenshot of it.
settled_capture()
{
    local window=$1 target=$2 previous= current deadline=$((SECONDS + WaitSeconds))
    while true; do
        current=$(timeout 5 import -window "$window" ppm:- 2>/dev/null | md5sum) ||
            fail "could not capture window $window"
        [[ $current == "$previous" ]] && break
        ((SECONDS < deadline)) || fail "window $window kept changing for $WaitSeconds s"
        previous=$current
        sleep 0.2
    done
    timeout 5 import -window "$window" -define png:exclude-chunks=date,time "$target" ||
        fail "could not write $target"
}

# Converts the set of FILE with trelk2dat.exe; prints its output.
cli_convert()
{
    local output
    output=$("$wine" "$cli" "Z:$1" 2>&1) || fail "trelk2dat.exe failed on $1: $output"
    printf '%s' "$output"
}

mkdir -p "$work/gui" "$work/cli" "$work/cli2"
for ext in FNT SCR COL; do
    for folder in gui cli cli2; do
        cp "$examples/scene.$ext" "$work/$folder/"
    done
done

# --- The X server -------------------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=$(wait_for "display number from Xvfb" awk 'NR == 1 && /^[0-9]+$/ { print; found = 1 } END { exit !found }' "$work/display")
export DISPLAY=":$display"
wait_for "answer from the X server on $DISPLAY" xdotool getdisplaygeometry >/dev/null
note "Xvfb on $DISPLAY"

"$wine" "$print_layout" >"$work/layout" 2>"$work/layout.log" ||
    fail "print_layout.exe failed: $(cat "$work/layout.log")"
read -r _ _ client_width client_height < <(place_of TForm1)

# --- The program with the set on its command line, converted with F5 -------------------------
# A portable copy: its settings file stands beside it, and the registry has none of its keys.
mkdir -p "$work/program"
cp "$converter" "$work/program/$program"
converter=$work/program/$program
: >"$work/program/trelk-converter.ini"
registry_key='HKCU\Software\trelk-converter'
"$wine" reg delete "$registry_key" /f >/dev/null 2>&1 || true
# Wine's error messages go with the program's output, kept when the test fails.
WINEDEBUG=err+all "$wine" "$converter" "Z:$work/gui/scene.SCR" >"$work/converter.log" 2>&1 &
app_pid=$!
main=$(wait_for "main window with the set" named_window '^scene\.FNT - The Trelk Screen Converter$')
eval "$(xdotool getwindowgeometry --shell "$main")"
note "main window $main at $X,$Y size ${WIDTH}x$HEIGHT"
# Wine draws the frame inside the X window: the client area is at the bottom, in the middle.
border=$(((WIDTH - client_width) / 2))
client_x=$((X + border))
client_y=$((Y + HEIGHT - client_height - border))
((border >= 0 && client_y >= Y)) ||
    fail "the window of ${WIDTH}x$HEIGHT is smaller than its client area ${client_width}x$client_height"

ini_holds_folder()
{
    grep -q '^setFolder=.*gui' "$work/program/trelk-converter.ini"
}
wait_for "the set's folder in trelk-converter.ini" ini_holds_folder
note "the set's folder is kept in trelk-converter.ini"

keys_to "$main" F5
wait_for "$work/gui/scene.dat" test -f "$work/gui/scene.dat" >/dev/null
cli_output=$(cli_convert "$work/cli/scene.SCR")
cmp "$work/gui/scene.dat" "$work/cli/scene.dat" ||
    fail "scene.dat of the window differs from the one of trelk2dat.exe"
note "scene.dat written by the window equals trelk2dat's"
window_gone '^Error$' || fail "an error box came up after converting"
[[ $cli_output =~ used\ ([0-9]+)\ ([0-9]+)\ ([0-9]+)\ ([0-9]+)\  ]] ||
    fail "no used counts in the output of trelk2dat.exe: $cli_output"
count00=${BASH_REMATCH[1]}

# --- What the window shows ----------------------------------------------------------------
timeout 5 xdotool mousemove --sync 0 0 || fail "could not move the pointer away"
settled_capture "$main" "$artefacts/windows-window.png"
for preview in Image1 Image2; do
    read -r left top width height < <(place_of "$preview")
    region="${width}x$height+$((client_x - X + left))+$((client_y - Y + top))"
    count=$(identify -format '%k' "$artefacts/windows-window.png[$region]")
    [[ $count -ge 2 && $count -le 4 ]] ||
        fail "the preview $preview at $region of the screenshot has $count colours, not 2 to 4"
    regions+=("$region")
done
difference=$(compare -metric AE "$artefacts/windows-window.png[${regions[0]}]" \
    "$artefacts/windows-window.png[${regions[1]}]" null: 2>&1) ||
    fail "the output preview differs from the input preview in $difference pixels"
note "both previews show the picture"

# --- The viewer of charset 00 -------------------------------------------------------------
read -r left top width height < <(place_of Button1)
timeout 5 xdotool mousemove --sync $((client_x + left + width / 2)) $((client_y + top + height / 2)) \
    click 1 || fail "could not click Button1"
viewer_title='^[0-9]+ Chars is used in Charset #00 \(max\.128 chars\)$'
viewer=$(wait_for "viewer of charset 00" named_window "$viewer_title")
viewer_name=$(xdotool getwindowname "$viewer")
[[ $viewer_name == "$count00 Chars is used in Charset #00 (max.128 chars)" ]] ||
    fail "viewer title '$viewer_name' does not match trelk2dat's count $count00"
settled_capture "$viewer" "$artefacts/windows-viewer.png"
keys_to "$viewer" Escape
wait_for "close of the viewer" window_gone "$viewer_title" >/dev/null
note "viewer: $viewer_name"

# --- The set rewritten on disk, converted afresh with Ctrl+S ---------------------------------
convert_rewritten_set keys_to "$main" ctrl+s
note "the rewritten set was converted afresh"

# --- Ctrl+O opens the open dialog ----------------------------------------------------------
keys_to "$main" ctrl+o
dialog=$(wait_for "open dialog" named_window '^Open$')
keys_to "$dialog" Escape
wait_for "close of the open dialog" window_gone '^Open$' >/dev/null
note "the open dialog came and went"

keys_to "$main" ctrl+q
wait_for "the end of trelk-converter.exe" bash -c "! kill -0 $app_pid" >/dev/null
app_pid=
if "$wine" reg query "$registry_key" >"$work/registry.log" 2>&1; then
    fail "the portable copy wrote to the registry: $(tr -d '\r' <"$work/registry.log")"
fi
note "passed"
