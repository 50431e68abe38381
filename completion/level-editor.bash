# Bash completion for level-editor, level-check, level-render and level-convert:
# their options, the values of --mode and --to, and file names by extension (in
# any case; directories too, to walk into). Installed once under each program's
# name in share/bash-completion/completions/, where bash-completion loads it
# the first time one of them is completed; `source` it to try it by hand.

# COMPREPLY: the files whose names end in one of the extensions given, and the
# directories, that begin with the word being completed. The names are found
# by a glob of the word taken literally, never by splitting what compgen
# prints: nothing in a name is expanded ("[ab].txt" is offered as itself, not
# as a.txt and b.txt) and a name with a newline stays one name. As compgen -f
# does, hidden names are offered where the word ends a directory, and "~/"
# stands for $HOME; "~user" is left to compgen. The caller's glob settings are
# put back as they were.
_level_editor_files() {
    local cur="$1" home="" name extension matched restore
    local -a names
    shift
    COMPREPLY=()
    compopt -o filenames 2>/dev/null
    # shellcheck disable=SC2088 # the word's own tilde, not one to expand
    if [[ "$cur" == "~"* && "$cur" != "~/"* ]]; then
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return 0
    fi
    # shellcheck disable=SC2088
    if [[ "$cur" == "~/"* ]]; then
        home="$HOME"
        cur="$HOME${cur:1}"
    fi
    local - GLOBIGNORE=
    set +f
    restore="$(shopt -p nullglob failglob nocaseglob dotglob)"
    shopt -s nullglob
    shopt -u failglob nocaseglob dotglob
    names=("$cur"*)
    [ -z "${cur##*/}" ] && names+=("$cur".*)
    eval "$restore"
    for name in "${names[@]}"; do
        case "${name##*/}" in
        . | ..) continue ;;
        esac
        if [ ! -d "$name" ]; then
            matched=0
            for extension in "$@"; do
                [[ "${name,,}" == *."$extension" ]] && matched=1 && break
            done
            [ "$matched" -eq 1 ] || continue
        fi
        [ -n "$home" ] && name="~${name:${#home}}"
        COMPREPLY+=("$name")
    done
    return 0
}

# COMPREPLY: the words given that begin with the word being completed.
_level_editor_words() {
    local cur="$1"
    shift
    mapfile -t COMPREPLY < <(compgen -W "$*" -- "$cur")
}

# Sets cur, and option to the option whose value is being completed ("" when
# none): "--to tmx" and "--to=tmx" alike (bash splits words at '=').
_level_editor_word() {
    cur="${COMP_WORDS[COMP_CWORD]}"
    option=""
    local prev="${COMP_WORDS[COMP_CWORD - 1]:-}"
    if [ "$cur" = "=" ]; then
        option="$prev"
        cur=""
    elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -ge 2 ]; then
        option="${COMP_WORDS[COMP_CWORD - 2]}"
    else
        option="$prev"
    fi
}

# The number of paths on the command line before the word being completed,
# passing over the options' values ("--tiles X", "--tiles=X", "--view X Y",
# "--new W H").
_level_editor_paths_before() {
    local i=1 n=0 values
    while [ "$i" -lt "$COMP_CWORD" ]; do
        values=0
        case "${COMP_WORDS[i]}" in
        --mode | --tiles | --to) values=1 ;;
        --view | --new) values=2 ;;
        -*) ;;
        *) n=$((n + 1)) ;;
        esac
        [ "$values" -gt 0 ] && [ "${COMP_WORDS[i + 1]:-}" = "=" ] && i=$((i + 1))
        i=$((i + values + 1))
    done
    echo "$n"
}

_level_editor() {
    local cur option
    _level_editor_word
    if [ "$COMP_CWORD" -eq 1 ] && [[ "$cur" == -* ]]; then
        _level_editor_words "$cur" --help --version --
        return 0
    fi
    _level_editor_files "$cur" txt
}

_level_check() {
    local cur option
    _level_editor_word
    case "$option" in
    --tiles) _level_editor_files "$cur" bmp && return 0 ;;
    esac
    if [[ "$cur" == -* ]]; then
        _level_editor_words "$cur" --strict --tiles --help --version --
        return 0
    fi
    _level_editor_files "$cur" txt
}

_level_render() {
    local cur option
    _level_editor_word
    case "$option" in
    --mode)
        _level_editor_words "$cur" foreground background throwers garbage preview
        return 0
        ;;
    --tiles) _level_editor_files "$cur" bmp && return 0 ;;
    --view) COMPREPLY=() && return 0 ;;
    esac
    if [[ "$cur" == -* ]]; then
        _level_editor_words "$cur" --mode --window --view --tiles --help --version --
        return 0
    fi
    if [ "$(_level_editor_paths_before)" -eq 0 ]; then
        _level_editor_files "$cur" txt
    else
        _level_editor_files "$cur" png
    fi
}

_level_convert() {
    local cur option
    _level_editor_word
    case "$option" in
    --to)
        _level_editor_words "$cur" level rows tmx json textconv
        return 0
        ;;
    --tiles) _level_editor_files "$cur" bmp && return 0 ;;
    --new) COMPREPLY=() && return 0 ;;
    esac
    # The height after --new W is a number too.
    if [ "$COMP_CWORD" -ge 2 ] && [ "${COMP_WORDS[COMP_CWORD - 2]}" = --new ]; then
        COMPREPLY=()
        return 0
    fi
    if [[ "$cur" == -* ]]; then
        _level_editor_words "$cur" --to --tiles --new --help --version --
        return 0
    fi
    _level_editor_files "$cur" txt tmx tmj json
}

complete -F _level_editor level-editor
complete -F _level_check level-check
complete -F _level_render level-render
complete -F _level_convert level-convert
