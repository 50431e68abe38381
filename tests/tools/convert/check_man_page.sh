#!/bin/sh
# check_man_page.sh GROFF PAGE - the man page formats without a single groff
# warning and has the sections a man page is expected to have.
set -u
groff="$1" page="$2"
warnings="$("$groff" -ww -z -man "$page" 2>&1)"
if [ -n "$warnings" ]; then
    printf 'groff warns about %s:\n%s\n' "$page" "$warnings"
    exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
    if ! grep -qx "\.SH \"\{0,1\}$section\"\{0,1\}" "$page"; then
        echo "$page has no section $section"
        exit 1
    fi
done
echo "$page: formats cleanly, all sections present"
