#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR) with the prefix /usr, as the .deb has it,
# and checks that every file of a desktop program is in place and usable: both programs, the
# desktop entry and the icon it names, the manual page.
# Usage: check_install.sh CMAKE BUILD_DIR VERSION MANPAGE STAGING_DIR
#   MANPAGE is the page as configured in the build folder, which the installed one must be.
set -euo pipefail

cmake=$1
build=$2
version=$3
manpage=$4
staging=$5
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$staging"
DESTDIR="$staging" "$cmake" --install "$build" --prefix /usr >/dev/null
usr=$staging/usr

# --- The programs.
for program in trelk2dat trelk-converter; do
    [[ -f $usr/bin/$program && -x $usr/bin/$program ]] || fail "bin/$program is not installed"
done
if [[ -x $usr/bin/trelk2dat ]]; then
    printed=$("$usr/bin/trelk2dat" --version 2>&1) || fail "installed trelk2dat --version failed"
    [[ $printed == "trelk2dat $version" ]] ||
        fail "installed trelk2dat --version printed '$printed', not 'trelk2dat $version'"
fi
if [[ -x $usr/bin/trelk-converter ]]; then
    # The window runs until the timeout ends it (124); anything else means it did not start.
    status=0
    QT_QPA_PLATFORM=offscreen timeout 3 "$usr/bin/trelk-converter" >/dev/null 2>&1 || status=$?
    ((status == 124)) || fail "installed trelk-converter ended with status $status at start"
fi

# --- The desktop entry.
desktop=$usr/share/applications/trelk-converter.desktop
if [[ ! -f $desktop ]]; then
    fail "share/applications/trelk-converter.desktop is not installed"
else
    value() { sed -n "s/^$1=//p" "$desktop"; }
    [[ $(value Name) == "Trelk Screen Converter" ]] || fail "desktop entry: Name is '$(value Name)'"
    [[ $(value Categories) == "Graphics;Development;" ]] ||
        fail "desktop entry: Categories is '$(value Categories)'"
    [[ -n $(value Comment) ]] || fail "desktop entry: no Comment"
    exec_program=$(value Exec | cut -d' ' -f1)
    [[ -n $exec_program && -x $usr/bin/$exec_program ]] ||
        fail "desktop entry: Exec '$(value Exec)' is not an installed program"
    icon=$(value Icon)
    [[ -n $icon && -f $usr/share/icons/hicolor/scalable/apps/$icon.svg ]] ||
        fail "desktop entry: Icon '$icon' has no scalable icon"
    if command -v desktop-file-validate >/dev/null; then
        # Errors and warnings fail; hints (such as two main categories) do not.
        complaints=$(desktop-file-validate --no-hints "$desktop" 2>&1) && [[ -z $complaints ]] ||
            fail "desktop-file-validate: $complaints"
    else
        echo "note: desktop-file-validate not found (desktop-file-utils), the entry is not validated"
    fi
fi

# --- The icons: the SVG and PNGs whose size is that of their folder, 48 and 256 among them.
hicolor=$usr/share/icons/hicolor
svg=$hicolor/scalable/apps/trelk-converter.svg
[[ -f $svg ]] && grep -q '<svg' "$svg" || fail "the scalable icon is missing or not an SVG"
for size in 48 256; do
    [[ -f $hicolor/${size}x$size/apps/trelk-converter.png ]] || fail "no ${size}x$size icon"
done
for png in "$hicolor"/*x*/apps/*.png; do
    [[ -f $png ]] || continue
    folder=$(basename "$(dirname "$(dirname "$png")")")
    # The PNG signature, then the IHDR chunk with the width and height as big-endian words.
    signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [[ $signature == 89504e470d0a1a0a ]] || fail "$png is not a PNG"
    [[ "${width}x$height" == "$folder" ]] || fail "$png is ${width}x$height, in folder $folder"
done

# --- The manual page: gzip -9n (no name, no time stamp), the page of the build.
man=$usr/share/man/man1/trelk2dat.1.gz
if [[ ! -f $man ]]; then
    fail "share/man/man1/trelk2dat.1.gz is not installed"
elif ! gzip -t "$man"; then
    fail "$man is not a valid gzip file"
else
    gzip -dc "$man" | cmp -s - "$manpage" || fail "$man is not the page $manpage"
    read -r flags t1 t2 t3 t4 < <(od -An -tu1 -j3 -N5 "$man")
    ((flags == 0 && t1 == 0 && t2 == 0 && t3 == 0 && t4 == 0)) ||
        fail "$man keeps a file name or time stamp (not made with gzip -n)"
fi

if ((failures > 0)); then
    echo "$failures problem(s) in the installation under $staging" >&2
    exit 1
fi
echo "installation under $staging is complete"
