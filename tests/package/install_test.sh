#!/bin/bash
# install_test.sh BUILD_DIR SCRATCH_DIR - cmake --install of BUILD_DIR with
# DESTDIR and a prefix of its own puts exactly the expected files under
# DESTDIR/PREFIX, and every installed program has its man page.
set -uo pipefail
build="$1"
scratch="$2"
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

expected=(bin/level-editor bin/level-check bin/level-render
    share/level-editor/Tiles.bmp share/level-editor/sample.txt share/level-editor/small.txt
    share/level-editor/wide.txt share/doc/level-editor/README.md
    share/bash-completion/completions/level-editor share/bash-completion/completions/level-check
    share/bash-completion/completions/level-render share/bash-completion/completions/level-convert
    share/man/man1/level-editor.1.gz share/man/man1/level-check.1.gz
    share/man/man1/level-render.1.gz)
for path in "${expected[@]}"; do
    [ -f "$root/$path" ] || check "$path is not installed"
done
for program in "$root"/bin/*; do
    name="$(basename "$program")"
    [ -x "$program" ] || check "bin/$name is not executable"
    [ -f "$root/share/man/man1/$name.1.gz" ] || check "bin/$name has no man page"
done
# The installed page is the source page, compressed.
for page in "$root"/share/man/man1/*.1.gz; do
    source="$(dirname "$0")/../../docs/man/$(basename "$page" .gz)"
    zcat "$page" | cmp -s - "$source" || check "$(basename "$page") is not docs/man/$(basename "$page" .gz)"
done
# The sample levels and the sheet are the committed files.
for file in "$root"/share/level-editor/*.txt; do
    cmp -s "$file" "$(dirname "$0")/../../levels/$(basename "$file")" ||
        check "$(basename "$file") differs from levels/"
done
cmp -s "$root/share/level-editor/Tiles.bmp" "$(dirname "$0")/../../Tiles.bmp" ||
    check "Tiles.bmp differs from the committed one"
rm -rf "$scratch" "$scratch.log"
exit $status
