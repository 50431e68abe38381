#!/bin/bash
# completion_test.sh COMPLETION SCRATCH_DIR - the bash completion of the four
# programs (COMPLETION, completion/level-editor.bash), run in real bash on real
# files: which programs it completes, and what it offers for a table of command
# lines; then that bash-completion's own loader finds it by the program's name
# where it is installed (when bash-completion is on this machine).
set -uo pipefail
completion="$1"
scratch="$2"
rm -rf "$scratch"
mkdir -p "$scratch/files/sub"
cd "$scratch/files" || exit 1
touch a.txt B.TXT c.tmx d.JSON e.png f.PNG g.bmp h.tsx
status=0
fail() {
    echo "FAILED: $1" >&2
    status=1
}

# shellcheck source=completion/level-editor.bash
source "$completion"
for program in level-editor level-check level-render level-convert; do
    function="_${program//-/_}"
    [ "$(complete -p "$program" 2>&1)" = "complete -F $function $program" ] ||
        fail "$program is not completed by $function: $(complete -p "$program" 2>&1)"
done

# expect "WORD..." "OFFERED..." : the last word is the one being completed
# (bash splits "--to=x" into "--to" "=" "x"); OFFERED is the sorted offer.
expect() {
    local line="$1" expected="$2" function got
    read -r -a COMP_WORDS <<<"$line"
    [[ "$line" == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    function="_${COMP_WORDS[0]//-/_}"
    "$function"
    got="$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')"
    got="${got% }"
    [ "$got" = "$expected" ] || fail "'$line': expected '$expected', got '$got'"
}
expect "level-editor " "B.TXT a.txt sub"
expect "level-editor -" "-- --help --version"
expect "level-editor a.txt -" ""
expect "level-editor -- " "B.TXT a.txt sub"
expect "level-check " "B.TXT a.txt sub"
expect "level-check --s" "--strict"
expect "level-check --tiles " "g.bmp sub"
expect "level-check --tiles = " "g.bmp sub"
expect "level-render " "B.TXT a.txt sub"
expect "level-render a.txt " "e.png f.PNG sub"
expect "level-render --tiles g.bmp a.txt " "e.png f.PNG sub"
expect "level-render --tiles = g.bmp " "B.TXT a.txt sub"
expect "level-render --window --view 40 20 " "B.TXT a.txt sub"
expect "level-render --mode g" "garbage"
expect "level-render --mode = p" "preview"
expect "level-render --mode " "background foreground garbage preview throwers"
expect "level-render --w" "--window"
expect "level-convert " "B.TXT a.txt c.tmx d.JSON sub"
expect "level-convert a.txt " "B.TXT a.txt c.tmx d.JSON sub"
expect "level-convert --to " "json level rows textconv tmx"
expect "level-convert --to = t" "textconv tmx"
expect "level-convert a.txt b.tmx --tiles " "g.bmp sub"
expect "level-convert --t" "--tiles --to"
expect "level-convert --n" "--new"
expect "level-convert --new " ""
expect "level-convert --new 20 " ""
expect "level-convert --new 20 15 " "B.TXT a.txt c.tmx d.JSON sub"

# Names are offered as they are: nothing in them is glob-expanded, whatever
# the caller's glob settings, and a newline stays inside its name. Hidden
# names come where the word ends a directory, as compgen -f gives them.
mkdir -p "$scratch/odd/d[1]" "$scratch/home/lv"
cd "$scratch/odd" || exit 1
touch a.txt b.txt '[ab].txt' '*.txt' '?.txt' 'sp ace.txt' .hidden.txt 'd[1]/in.txt' \
    "$scratch/home/lv/h.txt" "$scratch/home/lv/h.png"
expect "level-check [" "[ab].txt"
expect "level-check *" "*.txt"
expect "level-check ?" "?.txt"
expect "level-check " "*.txt .hidden.txt ?.txt [ab].txt a.txt b.txt d[1] sp ace.txt"
expect "level-check d[1]/" "d[1]/in.txt"
expect "level-check d[1]" "d[1]"
expect "level-check zz" ""
# shellcheck disable=SC2088 # the tilde as typed, which the offer keeps
HOME="$scratch/home" expect "level-check ~/lv/" "~/lv/h.txt"
# shellcheck disable=SC2088
HOME="$scratch/home" expect "level-render a.txt ~/lv/h" "~/lv/h.png"
shopt -s failglob nocaseglob
set -f
expect "level-check [" "[ab].txt"
expect "level-check zz" ""
[[ $- == *f* ]] || fail "the completion turned globbing back on"
if ! shopt -q failglob || ! shopt -q nocaseglob; then
    fail "the completion changed the caller's shopt"
fi
set +f
shopt -u failglob nocaseglob
mkdir "$scratch/newline"
cd "$scratch/newline" || exit 1
touch $'new\nline.txt' $'new\nline.bmp'
COMP_WORDS=(level-check n)
COMP_CWORD=1
COMPREPLY=()
_level_check
if [ "${#COMPREPLY[@]}" -ne 1 ] || [ "${COMPREPLY[0]}" != $'new\nline.txt' ]; then
    fail "a name with a newline: got ${#COMPREPLY[@]} names: $(printf '<%s>' "${COMPREPLY[@]}")"
fi
cd "$scratch" || exit 1

# bash-completion loads a program's completion from
# DATADIR/bash-completion/completions/PROGRAM the first time it is asked for.
loader=/usr/share/bash-completion/bash_completion
if [ -f "$loader" ]; then
    installed="$scratch/share/bash-completion/completions"
    mkdir -p "$installed"
    for program in level-editor level-check level-render level-convert; do
        cp "$completion" "$installed/$program"
        got="$(XDG_DATA_DIRS="$scratch/share" bash -c '
            source "$1" >/dev/null 2>&1
            __load_completion "$2" && complete -p "$2"' - "$loader" "$program" 2>&1)"
        [ "$got" = "complete -F _${program//-/_} $program" ] ||
            fail "bash-completion does not load $program's completion: $got"
    done
else
    echo "bash-completion is not installed: its loader is not tried"
fi
rm -rf "$scratch"
exit $status
