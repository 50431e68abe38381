#!/bin/bash
# man_pages_test.sh PAGE... - every man page formats without a warning from
# groff or man-db and has the sections a reader looks for.
# Exit status 0 when all pages pass, 1 otherwise (each fault is printed).
set -uo pipefail
export LC_ALL=C.UTF-8 MANWIDTH=80
failed=0
fault() {
    echo "$1: $2" >&2
    failed=1
}
[ $# -gt 0 ] || fault "man_pages_test" "no man page given"
for page in "$@"; do
    name="$(basename "$page" .1)"
    warnings="$(groff -ww -z -man -t "$page" 2>&1)"
    [ -z "$warnings" ] || fault "$page" "groff -ww: $warnings"
    warnings="$(man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fault "$page" "man --warnings: $warnings"
    grep -q "^\.TH $(echo "$name" | tr '[:lower:]' '[:upper:]') 1 " "$page" ||
        fault "$page" "no .TH line for $name in section 1"
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO"; do
        grep -q "^\.SH \"\?$section\"\?\$" "$page" || fault "$page" "no $section section"
    done
    # The NAME line is what apropos and whatis show.
    grep -A1 '^\.SH NAME' "$page" | tail -1 | grep -q "^$name \\\\- " ||
        fault "$page" "the NAME section does not read '$name \\- ...'"
done
exit $failed
