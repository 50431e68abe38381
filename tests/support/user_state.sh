#!/bin/bash
# user_state.sh record|compare LISTING - the running user's own state of the
# editor, the level-editor directories under $XDG_STATE_HOME and
# $HOME/.local/state, as a listing of every entry with its type, size and
# modification time (a file made and removed again changes its directory's).
# record writes the listing to LISTING; compare fails, showing the difference,
# when the listing is no longer what record wrote.
set -euo pipefail

list() {
    local dir
    for dir in ${XDG_STATE_HOME:+"$XDG_STATE_HOME/level-editor"} \
        ${HOME:+"$HOME/.local/state/level-editor"}; do
        if [ -e "$dir" ] || [ -L "$dir" ]; then
            find "$dir" -printf '%p %y %s %T@\n' | sort
        else
            echo "$dir absent"
        fi
    done
}

case "${1:-}" in
record)
    list >"$2"
    cat "$2"
    ;;
compare)
    if ! list | diff -u "$2" -; then
        echo "The user's own state changed while the tests ran (- before, + after):" \
            "a test, or another program running meanwhile, wrote there." >&2
        exit 1
    fi
    echo "The user's own state is as it was."
    ;;
*)
    echo "usage: user_state.sh record|compare LISTING" >&2
    exit 2
    ;;
esac
