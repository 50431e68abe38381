#!/bin/bash
# package_test.sh BUILD_DIR SCRATCH_DIR - the Debian package, on this machine:
# builds it with cpack from BUILD_DIR, has lintian look at it (any error or
# warning fails), installs it with dpkg -i, runs the installed level-check on an
# installed sample level, reads every installed man page with man --warnings,
# runs every example of the installed pages (man_examples_test.sh: the installed
# editor among them, from a directory without a sheet), removes the package
# with dpkg -r and checks that nothing of it is left.
#
# Installing into the machine needs root, and a machine where the package is
# installed already (as docs/building.md's install section leaves it) has nothing to
# lend: in both cases the test is skipped (exit status 77, with the reason). It
# refuses to run (status 1) when a file of the package exists on the machine,
# so it never overwrites or removes what it did not put there.
set -uo pipefail
build="$1"
scratch="$2"
package=level-editor

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: installing the package with dpkg -i needs root"
    exit 77
fi
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qv '^not-installed$'; then
    echo "SKIPPED: $package is installed on this machine already; the test installs and removes it (dpkg -r $package first to run it)"
    exit 77
fi
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps man groff lintian; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB -B "$scratch" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack did not build the package"; }
deb="$(ls "$scratch"/*.deb)"
echo "== $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Maintainer Depends
[ -n "$(dpkg-deb -f "$deb" Depends)" ] || fail "the package has no dependencies (shlibdeps)"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "the package is not in section utils"

# lintian: no error and no warning; the informational tags are shown.
echo "== lintian $(basename "$deb")"
lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1 | grep -v '^running with root privileges'
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian finds errors or warnings in the package"

# What the package holds: its files, and its directories that this machine
# lacks (dpkg -r must take those away again).
# (The names hold no blanks: they are ours.)
dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); sub(/\/$/, "", $6); if ($6 != "") print substr($1, 1, 1), $6 }' \
    >"$scratch/contents"
grep '^- ' "$scratch/contents" | cut -c3- >"$scratch/paths"
files=() new_dirs=()
while read -r type path; do
    if [ "$type" = d ]; then
        [ -e "$path" ] || new_dirs+=("$path")
    else
        files+=("$path")
        if [ -e "$path" ] || [ -L "$path" ]; then
            fail "$path exists already; the package would replace it"
        fi
    fi
done <"$scratch/contents"
[ ${#files[@]} -gt 0 ] || fail "the package holds no files"

remove() {
    echo "== dpkg -r $package"
    dpkg_locked -r "$package"
}
# dpkg -i/-r, waiting while another package manager holds the lock.
dpkg_locked() {
    local tries=0 out status
    while :; do
        out="$(dpkg "$@" 2>&1)"
        status=$?
        if [ $status -ne 0 ] && grep -q 'lock' <<<"$out" && [ $((tries += 1)) -lt 300 ]; then
            sleep 1
            continue
        fi
        echo "$out"
        return $status
    done
}

echo "== dpkg -i $(basename "$deb")"
dpkg_locked -i "$deb" || fail "dpkg -i failed"
trap remove EXIT

status=0
check() {
    echo "$1" >&2
    status=1
}

# The installed programs, on an installed level.
out="$(/usr/bin/level-check /usr/share/level-editor/sample.txt)" ||
    check "the installed level-check does not load the installed sample level: $out"
echo "$out"
[ "$out" = "/usr/share/level-editor/sample.txt: ok, 20 x 15, 3 throwers, 3 garbage markers" ] ||
    check "unexpected verdict: $out"
version="$(dpkg-deb -f "$deb" Version)"
for program in level-editor level-check level-render level-convert; do
    [ -x "/usr/bin/$program" ] || check "/usr/bin/$program is not installed"
done
for program in level-editor level-check level-render level-convert; do
    [ "$(/usr/bin/$program --version)" = "$program $version" ] ||
        check "$program --version does not say $version"
done

# Every installed man page, found by name as a user would ask for it.
export LC_ALL=C.UTF-8 MANWIDTH=80
pages=0
for page in $(grep '^/usr/share/man/man1/.*\.1\.gz$' "$scratch/paths"); do
    name="$(basename "$page" .1.gz)"
    pages=$((pages + 1))
    [ "$(man -w "$name")" = "$page" ] || check "man -w $name does not find $page"
    warnings="$(man --warnings "$name" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || check "man --warnings $name: $warnings"
    warnings="$(zcat "$page" | groff -ww -z -man -t 2>&1)"
    [ -z "$warnings" ] || check "groff -ww $page: $warnings"
    echo "man --warnings $name: no warnings"
done
[ $pages -ge 4 ] || check "only $pages man pages installed"
for doc in README.md saving.md tiled.md git.md copyright changelog.gz; do
    [ -f "/usr/share/doc/level-editor/$doc" ] || check "no $doc in /usr/share/doc/level-editor"
done
[ -f /usr/share/level-editor/Tiles.bmp ] || check "no Tiles.bmp in /usr/share/level-editor"

# Every example of the package's pages (only ours), the installed editor's among them.
mapfile -t page_names < <(grep '^/usr/share/man/man1/.*\.1\.gz$' "$scratch/paths" | xargs -n1 basename | sed 's/\.1\.gz$//')
bash "$(dirname "$0")/man_examples_test.sh" "$scratch/examples" /usr - "${page_names[@]}" ||
    check "an example of the package's man pages fails"

trap - EXIT
remove || fail "dpkg -r failed"
for path in "${files[@]}" "${new_dirs[@]}"; do
    if [ -e "$path" ] || [ -L "$path" ]; then check "$path is left behind after dpkg -r"; fi
done
state="$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)"
[ -z "$state" ] || [ "$state" = not-installed ] || check "dpkg still lists $package as $state"
[ $status -eq 0 ] && echo "The package installs, works and leaves nothing behind."
exit $status
