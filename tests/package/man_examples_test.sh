#!/bin/bash
# man_examples_test.sh SCRATCH_DIR PREFIX BUILD_DIR|- NAME... [--docs SOURCE_DIR DOC.md...]
# - every example in the installed man pages NAME(1) runs and does what its
# page says, and every command block of the documents DOC.md still runs.
#
# With a BUILD_DIR, the build is first installed with DESTDIR=SCRATCH_DIR/stage
# under PREFIX; with -, PREFIX is an install already there (the package test
# gives /usr). Only the pages named are read: the examples of other packages'
# pages beside ours are never run. Each example (an .EX ... .EE block of the
# EXAMPLES section of PREFIX/share/man/man1/NAME.1.gz) runs with bash in a
# fresh directory of its own, the
# installed programs first on PATH and /usr/share/level-editor standing for the
# install's PREFIX/share/level-editor; then the check below for that page and
# example looks at what it did. An example without a check is a failure, so a
# new example cannot go untested. The editor's example runs in an X server the
# test starts for itself (Xvfb), and is ended with Escape, as its page says.
#
# What each directory holds before its example runs, as a user who follows
# the pages has it: nothing for the editor's example; for the tools' a git
# repository with level.txt (a copy of the sample level), levels/ (copies of
# the installed levels), maps/, art/Tiles.bmp and Tiles.bmp.
#
# A document's command blocks are its fenced blocks opened by a line
# "```sh tested" (other blocks are not run). They run in order, as one bash
# script with -e and pipefail (so a block may leave files or a PATH to the
# next), in a fresh git repository holding a commit of the checkout's levels/,
# Tiles.bmp, level-editor.tsx and .gitignore, as a newcomer's checkout has
# them; a document whose blocks start level-editor runs in the X server, ended
# with Escape. It passes when its script exits 0 and leaves no file that git
# would list as untracked (so what the examples write is in a scratch folder
# or ignored). Its plain "```sh" blocks are not run, but a command there that
# names a path (scripts/run) must be an executable file of the checkout.
#
# Everything runs with HOME and XDG_STATE_HOME inside SCRATCH_DIR.
# Exit status 0 when every example passes, 1 otherwise (each fault printed).
set -uo pipefail
scratch="$1"
prefix="$2"
build="$3"
shift 3
names=()
while [ $# -gt 0 ] && [ "$1" != --docs ]; do
    names+=("$1")
    shift
done
source_dir=""
docs=()
if [ $# -gt 0 ]; then
    source_dir="$2"
    shift 2
    docs=("$@")
fi
export LC_ALL=C.UTF-8
[ ${#names[@]} -gt 0 ] || { echo "FAILED: no page named" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/home"
export HOME="$scratch/home" XDG_STATE_HOME="$scratch/home/.local/state"
# git as a user who has set a name, and nothing of this machine's configuration.
export GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=Designer GIT_AUTHOR_EMAIL=designer@example.org
export GIT_COMMITTER_NAME=Designer GIT_COMMITTER_EMAIL=designer@example.org
root="$prefix"
if [ "$build" != - ]; then
    DESTDIR="$scratch/stage" cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log"; echo "FAILED: cmake --install" >&2; exit 1; }
    root="$scratch/stage$prefix"
fi
data="$root/share/level-editor"
export PATH="$root/bin:$PATH"

failed=0
fault() {
    echo "FAILED: $1" >&2
    failed=1
}

# The X server for the editor's example, ours alone; stopped at the end.
# (Started here, in this shell: an example runs in a subshell.)
command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    { echo "FAILED: Xvfb and xdotool are needed for the editor's example (scripts/setup.sh installs them)" >&2; exit 1; }
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null' EXIT
trap 'exit 1' TERM INT HUP
tries=0
until [ -s "$scratch/display" ]; do
    sleep 0.1
    [ $((tries += 1)) -lt 100 ] || { echo "FAILED: Xvfb did not start" >&2; exit 1; }
done
export DISPLAY=":$(cat "$scratch/display")"

# The editor's example: run in the background, its window found, Escape held
# until it ends. Status of the example, or 124 when it did not end in time.
run_editor_example() {
    local script="$1" pid tries=0
    # No xmessage on PATH: a start-up failure prints instead of waiting for a click.
    PATH="$root/bin:/usr/bin:/bin" bash "$script" >stdout 2>stderr &
    pid=$!
    if ! timeout 20 xdotool search --sync --name '^level-editor$' >window 2>/dev/null; then
        kill "$pid" 2>/dev/null
        wait "$pid"
        return 1
    fi
    xdotool windowfocus --sync "$(head -1 window)" 2>/dev/null
    while kill -0 "$pid" 2>/dev/null && [ $((tries += 1)) -le 50 ]; do
        xdotool keydown Escape 2>/dev/null
        sleep 0.15
        xdotool keyup Escape 2>/dev/null
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid"
        return 124
    fi
    wait "$pid"
}

# The checks, one per example, as "page number" (counted from 1 in each page).
# They run in the example's directory; a failed check prints what it saw.
check_example() {
    case "$1" in
    "level-editor 1")
        # Started with the installed sheet, saved the level at Escape.
        [ ! -e Tiles.bmp ] || { echo "a Tiles.bmp appeared"; return 1; }
        [ ! -s stderr ] || { echo "stderr: $(cat stderr)"; return 1; }
        level-check sample.txt | grep -q '^sample.txt: ok, 20 x 15' || { echo "sample.txt does not load"; return 1; }
        # Saved in the editor's own form: one line with a blank after every token.
        [ "$(wc -l <sample.txt)" -eq 0 ] && [ "$(tail -c 1 sample.txt)" = " " ] ||
            { echo "sample.txt is not in the saved form"; return 1; } ;;
    "level-check 1")
        # Every copy passes, notes counting as failures.
        local levels
        levels="$(ls "$data"/*.txt | wc -l)"
        [ "$(grep -c ': ok, ' stdout)" -eq "$((levels + 1))" ] && ! grep -q 'note' stdout ||
            { echo "stdout: $(cat stdout)"; return 1; } ;;
    "level-render 1")
        # The whole level of 20 x 15 cells (32 pixels each), and the 16 pixels
        # the last tiles reach past it, as a PNG image.
        png_size level.png 656 496 ;;
    "level-render 2")
        # The window's frame at view (40, 20): not the whole level's picture.
        png_size frame.png 640 480 && level-render level.txt whole.png >/dev/null || return 1
        ! cmp -s frame.png whole.png || { echo "the frame is the whole level, not the view"; return 1; } ;;
    "level-convert 1")
        # A TMX map, and the level back from it byte for byte.
        grep -q '<map ' sample.tmx || { echo "sample.tmx is not a TMX map"; return 1; }
        cmp levels/sample.txt "$data/sample.txt" ;;
    "level-convert 2")
        # A JSON map whose tileset names the sheet relative to the map.
        grep -q '"image": *"\.\./art/Tiles\.bmp"' maps/wide.json ||
            { echo "maps/wide.json: $(head -c 300 maps/wide.json)"; return 1; } ;;
    "level-convert 3")
        # git diff shows a changed level in the row form.
        git add -A >/dev/null && git -c user.name=t -c user.email=t@example.org commit -qm levels >/dev/null &&
            level-convert --to textconv levels/small.txt >before.rows &&
            sed -i 's/^VORNA 0 0 0 4 3 3 7 /VORNA 0 0 0 4 3 3 9 /' levels/small.txt &&
            ! cmp -s levels/small.txt "$data/small.txt" ||
            { echo "could not change levels/small.txt"; return 1; }
        git diff levels/small.txt >diff.txt
        level-convert --to textconv levels/small.txt >after.rows
        # The changed row, as the textconv command writes it, is in the diff.
        local changed
        changed="$(diff before.rows after.rows | grep '^>' | head -1 | cut -c3-)"
        [ -n "$changed" ] && grep -qxF "+$changed" diff.txt ||
            { echo "git diff: $(cat diff.txt)"; return 1; } ;;
    *)
        echo "no check for this example"
        return 1 ;;
    esac
}

# png_size FILE WIDTH HEIGHT - FILE is a PNG image of that size.
png_size() {
    [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        { echo "$1 is not a PNG image"; return 1; }
    local size
    size="$(od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')"
    [ "$size" = "$2 $3" ] || { echo "$1 is $size, not $2 x $3"; return 1; }
}

examples=0
for name in "${names[@]}"; do
    page="$root/share/man/man1/$name.1.gz"
    [ -f "$page" ] || { fault "$page is not installed"; continue; }
    # Each .EX ... .EE block of the EXAMPLES section as plain text, roff
    # escapes undone, one file each.
    zcat "$page" | awk -v out="$scratch/$name.example" '
        /^\.SH/ { examples = ($0 ~ /^\.SH "?EXAMPLES"?$/) }
        !examples { next }
        /^\.EX/ { n++; inside = 1; next }
        /^\.EE/ { inside = 0; close(out "." n); next }
        inside {
            gsub(/\\-/, "-"); gsub(/\\\(aq/, "\047"); gsub(/\\\(dq/, "\""); gsub(/\\e/, "\\")
            print > (out "." n)
        }'
    for example in "$scratch/$name".example.*; do
        [ -e "$example" ] || { fault "$name(1) has no example"; continue; }
        number="${example##*.}"
        examples=$((examples + 1))
        dir="$scratch/$name-$number"
        mkdir -p "$dir"
        # The editor's example starts in an empty directory; the tools read
        # Tiles.bmp from the working directory unless told otherwise.
        if [ "$name" != level-editor ]; then
            mkdir -p "$dir/levels" "$dir/maps" "$dir/art"
            cp "$data"/*.txt "$dir/levels/"
            cp "$data/sample.txt" "$dir/level.txt"
            cp "$data/Tiles.bmp" "$dir/art/Tiles.bmp"
            cp "$data/Tiles.bmp" "$dir/Tiles.bmp"
            git -C "$dir" init -q
        fi
        script="$dir.sh"
        sed "s|/usr/share/level-editor|$data|g" "$example" >"$script"
        (
            cd "$dir" || exit 1
            if [ "$name" = level-editor ]; then
                run_editor_example "$script"
            else
                timeout 120 bash "$script" >stdout 2>stderr
            fi
        )
        status=$?
        if [ $status -ne 0 ]; then
            fault "$name(1) example $number exits $status: $(cat "$example") -- $(cat "$dir/stderr" 2>/dev/null)"
            continue
        fi
        if seen="$(cd "$dir" && check_example "$name $number" 2>&1)"; then
            echo "$name(1) example $number: runs and does what the page says"
        else
            fault "$name(1) example $number: $(cat "$example") -- $seen"
        fi
    done
done
[ $examples -ge 4 ] || fault "only $examples examples found"

# The documents' command blocks.
for doc in "${docs[@]}"; do
    [ -f "$source_dir/$doc" ] || { fault "$doc is not in $source_dir"; continue; }
    name="doc-$(echo "$doc" | tr / -)"
    script="$scratch/$name.sh"
    # The tested blocks as one script; a failure names the block by the line
    # of the document it starts at.
    {
        echo 'set -eE -o pipefail'
        echo "trap 'echo \"$doc, the block at line \$block: exit status \$?\" >&2' ERR"
        awk '
            /^```sh tested$/ { inside = 1; blocks++; print "block=" NR + 1; next }
            /^```/ { inside = 0; next }
            inside { print }
            END { if (!blocks) exit 3 }' "$source_dir/$doc"
    } >"$script"
    blocks=$?
    # The plain blocks' commands that name a path of the checkout.
    awk '
        /^```sh$/ { inside = 1; next }
        /^```/ { inside = 0; next }
        inside && $1 ~ /\// { print $1 }' "$source_dir/$doc" |
        while read -r command; do
            [ -x "$source_dir/$command" ] || echo "$command"
        done >"$scratch/$name.missing"
    [ ! -s "$scratch/$name.missing" ] ||
        fault "$doc names commands that are not in the checkout: $(cat "$scratch/$name.missing")"
    if [ $blocks -eq 3 ]; then
        [ "$doc" != README.md ] || fault "README.md has no tested block"
        continue
    fi
    [ $blocks -eq 0 ] || { fault "$doc: its blocks could not be read"; continue; }
    dir="$scratch/$name"
    mkdir -p "$dir"
    cp -R "$source_dir/levels" "$source_dir/Tiles.bmp" "$source_dir/level-editor.tsx" \
        "$source_dir/.gitignore" "$dir/"
    git -C "$dir" init -q && git -C "$dir" add -A && git -C "$dir" commit -qm checkout ||
        { fault "$doc: could not make its repository"; continue; }
    (
        cd "$dir" || exit 1
        if grep -q '^[^#]*\blevel-editor ' "$script"; then
            run_editor_example "$script"
        else
            timeout 120 bash "$script" >stdout 2>stderr
        fi
    )
    status=$?
    if [ $status -ne 0 ]; then
        fault "$doc: its commands exit $status -- $(cat "$dir/stderr" 2>/dev/null)"
        continue
    fi
    untracked="$(git -C "$dir" status --porcelain --untracked-files=all | grep -v ' \(stdout\|stderr\|window\)$' | grep '^??')"
    if [ -n "$untracked" ]; then
        fault "$doc: its commands leave files git does not ignore: $untracked"
        continue
    fi
    echo "$doc: every tested block runs"
done
[ $failed -eq 0 ] && rm -rf "$scratch"
exit $failed
