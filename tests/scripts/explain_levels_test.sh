#!/bin/bash
# explain_levels_test.sh LEVEL_CHECK SCRATCH_DIR - what scripts/run prints
# before it starts the editor on level paths (explain_levels in
# scripts/setup.sh), with the real level-check on real files.
set -uo pipefail
check="$1"
scratch="$2"
# shellcheck source=scripts/setup.sh
source "$(dirname "$0")/../../scripts/setup.sh"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch" || exit 1
cp "$REPO_ROOT/levels/small.txt" good.txt
printf 'VORNA 1 2 3\n1 1\nx\n' >bad.txt
status=0
expect() {
    local name="$1" expected="$2"
    shift 2
    local got
    got="$(explain_levels "$check" /repo "$@")"
    if [ "$got" != "$expected" ]; then
        printf 'FAILED: %s\n--- expected\n%s\n--- got\n%s\n' "$name" "$expected" "$got" >&2
        status=1
    fi
}
bad="bad.txt: not loaded: expected a number in the foreground layer (element 1 of 1), found 'x' at line 3, column 1"
missing="missing.txt: not loaded: cannot open for reading: No such file or directory"
noname="No level loads: the editor asks for the size of a new level and saves it as
/repo/noname.txt"
expect "the first level loads" "" good.txt bad.txt
expect "levels before the one that loads" "$bad
$missing" bad.txt missing.txt good.txt
expect "no level loads" "$bad
$missing
$noname" bad.txt missing.txt
expect "a path like an option" "--strict: not loaded: cannot open for reading: No such file or directory
$noname" --strict
# A FIFO is refused at once (level-check never waits for a writer; the test's
# time-out catches one that does).
mkfifo fifo.txt
expect "a FIFO" "fifo.txt: not loaded: not a regular file" fifo.txt good.txt
# An immutable level may not be written even by root (only root may set the
# flag, on a file system that has it).
cp good.txt frozen.txt
if [ "$(id -u)" = 0 ] && chattr +i frozen.txt 2>/dev/null; then
    expect "an immutable level" "frozen.txt: note: the editor opens levels for writing too, and this file is read-only for you" frozen.txt good.txt
    chattr -i frozen.txt
else
    echo "skipped the immutable level: not root, or no chattr +i on this file system" >&2
fi
# The editor passes over a level it may not write (permission bits do not bind root).
if [ "$(id -u)" != 0 ]; then
    cp good.txt locked.txt
    chmod 0444 locked.txt
    expect "a level the editor may not write" "locked.txt: note: the editor opens levels for writing too, and this file is read-only for you" locked.txt good.txt
fi
exit $status
