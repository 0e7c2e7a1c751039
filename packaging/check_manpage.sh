#!/usr/bin/env bash
# Checks that the manual page and trelk2dat --help agree:
#  - every entry of --help ("  TAG   DESCRIPTION") is an entry of the page's OPTIONS with the
#    same tag, and the page's description contains the help's (letter case aside);
#  - every OPTIONS entry of the page is an entry of --help;
#  - the page names no option (-x, --word) anywhere that --help lacks (a long option may be
#    shortened);
#  - the exit statuses of --help and of the page's EXIT STATUS are the same, each described
#    on the page with the help's words;
#  - groff formats the page without a warning.
# Usage: check_manpage.sh TRELK2DAT MANPAGE
set -euo pipefail

trelk2dat=$1
page=$2
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
lower() { tr '[:upper:]' '[:lower:]'; }

help=$("$trelk2dat" --help) || { echo "FAIL: $trelk2dat --help did not exit 0" >&2; exit 1; }

# --- The entries of --help, as TAG<tab>DESCRIPTION: the lines that start with a space, with
# the first run of two or more spaces after the tag as the separator.
help_entries=$({ grep -E '^ +[^ ]' <<<"$help" || true; } | sed -E 's/^ +//; s/  +/\t/')
# The exit statuses of --help, as CODE<tab>DESCRIPTION, from "Exit status: 0 ...; 3 ...".
help_statuses=$(sed -n '/^Exit status:/,/^$/p' <<<"$help" | tr '\n' ' ' |
    sed -E 's/^Exit status: *//; s/[ .]*$//' | tr ';' '\n' |
    sed -E 's/^ +//; s/ +$//; s/^([0-9]+) +/\1\t/')

# --- The entries of the page's OPTIONS and EXIT STATUS sections, as SECTION<tab>TAG<tab>TEXT,
# with font escapes dropped and \- read as -.
page_entries=$(awk '
    function plain(s) {
        gsub(/\\f[BIRP]/, "", s); gsub(/\\-/, "-", s); gsub(/\\[%&]/, "", s)
        return s
    }
    function flush() {
        if (tag != "") { gsub(/ +/, " ", text); sub(/^ /, "", text); print section "\t" tag "\t" text }
        tag = ""; text = ""
    }
    /^\.\\"/ { next }
    /^\.SH / { flush(); section = $0; sub(/^\.SH +/, "", section); gsub(/"/, "", section); next }
    /^\.(TP|PP|P|LP|IP|SS)( |$)/ { flush(); want_tag = ($1 == ".TP"); next }
    want_tag { tag = plain($0); want_tag = 0; next }
    tag != "" { text = text " " plain($0) }
    END { flush() }
' "$page" | awk -F'\t' '$1 == "OPTIONS" || $1 == "EXIT STATUS"')

option_entries=$(awk -F'\t' '$1 == "OPTIONS" { print $2 "\t" $3 }' <<<"$page_entries")
status_entries=$(awk -F'\t' '$1 == "EXIT STATUS" { print $2 "\t" $3 }' <<<"$page_entries")

[[ -n $help_entries ]] || fail "no option lines found in --help"
[[ -n $help_statuses ]] || fail "no exit statuses found in --help"
[[ -n $option_entries ]] || fail "no OPTIONS entries found in $page"
[[ -n $status_entries ]] || fail "no EXIT STATUS entries found in $page"

# compare KIND HELP_ENTRIES PAGE_ENTRIES: both ways, by tag, and the page's text must contain
# the help's.
compare() {
    local kind=$1 help_list=$2 page_list=$3 tag description page_text
    while IFS=$'\t' read -r tag description; do
        [[ -n $tag ]] || continue
        page_text=$(awk -F'\t' -v tag="$tag" '$1 == tag { print $2 }' <<<"$page_list")
        if [[ -z $page_text ]]; then
            fail "$kind '$tag' of --help is missing from the page"
        elif ! grep -qiF -- "$description" <<<"$page_text"; then
            fail "$kind '$tag': the page does not say '$description'; it says '$page_text'"
        fi
    done <<<"$help_list"
    while IFS=$'\t' read -r tag _; do
        [[ -n $tag ]] || continue
        awk -F'\t' -v tag="$tag" '$1 == tag { found = 1 } END { exit !found }' <<<"$help_list" ||
            fail "$kind '$tag' of the page is not in --help"
    done <<<"$page_list"
}
compare option "$help_entries" "$option_entries"
compare "exit status" "$help_statuses" "$status_entries"

# --- Option names: any -x or --word that does not follow a letter, digit, dot or hyphen.
option_names() {
    { grep -oE '(^|[^A-Za-z0-9_.-])--?[A-Za-z][A-Za-z-]*' || true; } | sed -E 's/^[^-]*//' | sort -u
}
help_names=$(cut -f1 <<<"$help_entries" | option_names)
page_names=$(grep -v '^\.\\"' "$page" | sed -E 's/\\f[BIRP]//g; s/\\-/-/g; s/\\[%&]//g' | option_names)
[[ -n $help_names ]] || fail "no option names found in --help"
# A long option may be named shortened, as the program takes it.
for name in $page_names; do
    grep -qxF -- "$name" <<<"$help_names" ||
        { [[ $name == --* ]] && grep -qF -- "$name" <<<"$help_names"; } ||
        fail "the page names $name, which --help lacks"
done

# --- The page itself must format cleanly.
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed on $page"
[[ -z $warnings ]] || fail "groff warns about $page: $warnings"

if ((failures > 0)); then
    echo "$failures problem(s) between $page and trelk2dat --help" >&2
    exit 1
fi
echo "manual page and --help agree: $(wc -l <<<"$help_entries") option lines," \
    "$(wc -l <<<"$help_statuses") exit statuses"
