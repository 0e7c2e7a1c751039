#!/usr/bin/env bash
# Checks that every name and path that docs/ARCHITECTURE.md puts in backticks exists in the
# tree, so that the map cannot drift from the code unnoticed.
#   tests/map_names.sh [SOURCE_DIR]
# A text with a slash, a star or a file's ending is a path: a file or folder of the tree, from
# its top, from src/ or as the end of a longer path; NAME, * and … stand for any part of a name,
# and a path without an ending may be a header and its source. Where no file fits, the text
# must be written in a source file (a program's file name, a header of the system). Any other
# text holds names (a call's arguments, members, a Qt or Windows name): each must stand as a
# whole word in a source file of the tree, docs/ and README.md left out. Prints what is
# missing; exits 1 when anything is.
set -euo pipefail

root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"
map=docs/ARCHITECTURE.md

places=(src tests fuzz bench cmake packaging examples scripts CMakeLists.txt CMakePresets.json)
files=$(mktemp)
text=$(mktemp)
trap 'rm -f "$files" "$text"' EXIT
find "${places[@]}" -name corpus -prune -o -print >"$files"
# The text of the source files, once: every name is looked up in it.
grep -v -e '\.dat$' -e '\.png$' -e '\.ico$' "$files" | while IFS= read -r file; do
    [[ -f $file ]] && cat -- "$file"
done >"$text"

missing=()

# Whether a file or folder of the tree fits the glob pattern.
path_exists() {
    local pattern=$1 file
    while IFS= read -r file; do
        # shellcheck disable=SC2053 # the pattern is a glob
        if [[ $file == $pattern || $file == src/$pattern || $file == */$pattern ||
            $file == $pattern.* || $file == src/$pattern.* || $file == */$pattern.* ]]; then
            return 0
        fi
    done <"$files"
    return 1
}

while IFS= read -r quoted; do
    if [[ $quoted == --* ]]; then
        grep -qF -- "$quoted" "$text" || missing+=("$quoted")
    elif [[ $quoted == */* || $quoted == *'*'* || $quoted =~ \.[A-Za-z0-9.]+$ ]]; then
        pattern=${quoted%/}
        pattern=${pattern//NAME/*}
        pattern=${pattern//…/*}
        path_exists "$pattern" || grep -qF -- "$quoted" "$text" || missing+=("$quoted")
    else
        # Names: a call's arguments, members and scopes apart; NAME stands for a set's name.
        for name in $(tr -c 'A-Za-z0-9_…\n' ' ' <<<"$quoted"); do
            [[ $name == NAME ]] && continue
            if [[ $name == *… ]]; then
                grep -qE "(^|[^A-Za-z0-9_])${name%…}[A-Za-z0-9_]+" "$text" || missing+=("$name")
            else
                grep -qw -- "$name" "$text" || missing+=("$name")
            fi
        done
    fi
done < <(grep -o '`[^`]*`' "$map" | tr -d '`' | sort -u)

if ((${#missing[@]} > 0)); then
    echo "$map names what the tree does not hold:"
    printf '  %s\n' "${missing[@]}"
    exit 1
fi
echo "$map: every name and path in backticks is in the tree"
