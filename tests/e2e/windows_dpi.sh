#!/usr/bin/env bash
# The Win32 windows on screens scaled to 150 % and 200 %: runs the dpi tests of the Windows
# test program (Win32Dpi*, tests/dpi_win32_test.cpp) under Wine with the system's dots per
# inch (HKCU\Control Panel\Desktop\LogPixels) set to 144 and then 192. Wine reads the value
# when its session starts, so each runs in a session of its own, in a Wine prefix that belongs
# to this test alone (made on the first run) and on an Xvfb large enough for the window at
# 200 %.
#
# usage: windows_dpi.sh WINE TRELK_TESTS_EXE WINE_PREFIX
set -euo pipefail

readonly WaitSeconds=60   # longest wait for the display or the prefix
readonly TotalSeconds=280 # the whole run, the prefix's first making included
readonly PollSeconds=0.1
readonly program=trelk_tests.exe
source "$(dirname "${BASH_SOURCE[0]}")/e2e_processes.sh"

fail()
{
    echo "windows_dpi: FAIL: $*" >&2
    exit 1
}

[[ $# -eq 3 ]] || { echo "usage: $0 WINE TRELK_TESTS_EXE WINE_PREFIX" >&2; exit 2; }
wine=$1
tests=$2
export WINEPREFIX=$3
for tool in Xvfb "$wine" wineserver timeout awk; do
    command -v "$tool" >/dev/null || fail "the tool '$tool' is missing (Debian packages: xvfb wine)"
done
[[ -f $tests ]] || fail "no program at $tests"

work=$(mktemp -d "${TMPDIR:-/tmp}/trelk-windows-dpi.XXXXXX")
xvfb_pid=
app_pid=
guard_pid=
cleanup()
{
    set +e
    # Wine's processes end before their display does.
    [[ -n $xvfb_pid ]] && timeout 20 wineserver -k
    stop_all $guard_pid $xvfb_pid
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM
start_guard
start_xvfb 2560x1600

if [[ ! -f $WINEPREFIX/system.reg ]]; then
    timeout 120 "$wine" wineboot --init >"$work/wineboot.log" 2>&1 ||
        fail "could not make the Wine prefix $WINEPREFIX: $(tail -n 5 "$work/wineboot.log")"
fi
# No window manager here: unmanaged windows, as in the other Wine tests.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
    fail "could not set the windows unmanaged"

for dpi in 144 192; do
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
        >/dev/null 2>&1 || fail "could not set LogPixels to $dpi"
    # The value takes effect in the next session.
    timeout 20 wineserver -k 2>/dev/null || true
    timeout 20 wineserver -w 2>/dev/null || true
    if ! timeout 120 "$wine" "$tests" --gtest_filter='Win32Dpi*' >"$work/tests-$dpi.log" 2>&1; then
        cat "$work/tests-$dpi.log" >&2
        fail "the dpi tests failed at $dpi dpi"
    fi
    grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?' "$work/tests-$dpi.log" &&
        ! grep -q '^\[  FAILED  \]' "$work/tests-$dpi.log" ||
        { cat "$work/tests-$dpi.log" >&2; fail "not every dpi test ran at $dpi dpi"; }
    echo "windows_dpi: the dpi tests passed at $dpi dpi"
done
echo "windows_dpi: passed"
