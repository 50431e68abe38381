#!/bin/bash
# install_test.sh BUILD_DIR SCRATCH_DIR VERSION - cmake --install of BUILD_DIR
# with DESTDIR and a prefix of its own puts exactly the expected files under
# DESTDIR/PREFIX, every installed program has its man page, and the pages and
# the changelog give the release VERSION.
set -uo pipefail
build="$1"
scratch="$2"
version="$3"
prefix=/opt/level-editor-test
rm -rf "$scratch"
DESTDIR="$scratch" cmake --install "$build" --prefix "$prefix" >"$scratch.log" 2>&1 ||
    { cat "$scratch.log"; echo "FAILED: cmake --install" >&2; exit 1; }
root="$scratch$prefix"
status=0
check() {
    echo "FAILED: $1" >&2
    status=1
}

# Nothing outside DESTDIR/PREFIX.
outside="$(find "$scratch" -mindepth 1 -not -path "$root" -not -path "$root/*" -type f)"
[ -z "$outside" ] || check "installed outside the prefix: $outside"

expected=(bin/level-editor bin/level-check bin/level-render bin/level-convert
    share/level-editor/Tiles.bmp share/level-editor/sample.txt share/level-editor/small.txt
    share/level-editor/wide.txt share/level-editor/level-editor.tsx
    share/doc/level-editor/README.md share/doc/level-editor/saving.md
    share/doc/level-editor/tiled.md share/doc/level-editor/git.md
    share/bash-completion/completions/level-editor share/bash-completion/completions/level-check
    share/bash-completion/completions/level-render share/bash-completion/completions/level-convert
    share/doc/level-editor/copyright share/doc/level-editor/changelog.gz
    share/man/man1/level-editor.1.gz share/man/man1/level-check.1.gz
    share/man/man1/level-render.1.gz share/man/man1/level-convert.1.gz)
for path in "${expected[@]}"; do
    [ -f "$root/$path" ] || check "$path is not installed"
done
for program in "$root"/bin/*; do
    name="$(basename "$program")"
    [ -x "$program" ] || check "bin/$name is not executable"
    [ -f "$root/share/man/man1/$name.1.gz" ] || check "bin/$name has no man page"
done
# The installed page is the source page with the release filled in, compressed.
for page in "$root"/share/man/man1/*.1.gz; do
    name="$(basename "$page" .gz)"
    zcat "$page" | cmp -s - "$build/man/$name" || check "$name is not $build/man/$name"
    cmp -s <(tail -n +2 "$(dirname "$0")/../../docs/man/$name") <(zcat "$page" | tail -n +2) ||
        check "$name differs from docs/man/$name past its .TH line"
    zcat "$page" | head -1 | grep -q "^\.TH [A-Z-]* 1 \"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\" \"level-editor $version\" \"User Commands\"\$" ||
        check "$name: the .TH line does not give the release: $(zcat "$page" | head -1)"
done
# The changelog is CHANGELOG.md's, newest release first, as Debian reads it.
latest="$(zcat "$root/share/doc/level-editor/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>&1)"
[ "$latest" = "$version" ] || check "changelog.gz: the latest entry is '$latest', not $version"
cmp -s "$root/share/doc/level-editor/copyright" "$(dirname "$0")/../../packaging/copyright" ||
    check "the copyright file differs from packaging/copyright"
# The sample levels and the sheet are the committed files.
for file in "$root"/share/level-editor/*.txt; do
    cmp -s "$file" "$(dirname "$0")/../../levels/$(basename "$file")" ||
        check "$(basename "$file") differs from levels/"
done
for file in Tiles.bmp level-editor.tsx; do
    cmp -s "$root/share/level-editor/$file" "$(dirname "$0")/../../$file" ||
        check "$file differs from the committed one"
done
rm -rf "$scratch" "$scratch.log"
exit $status
