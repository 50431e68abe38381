# shellcheck shell=bash disable=SC2034
# setup.sh - shared by scripts/run and scripts/test (sourced, not run).
#
# ensure_packages PKG...  installs the Debian packages that are missing, when run
#                         as root; otherwise prints the apt-get line to run and
#                         exits with status 1.
# build_tree DIR TYPE [CMAKE ARGS...] [-- TARGET...]
#                         configures the repository into DIR with build type TYPE
#                         and builds (every target, or only the ones after --).
# explain_levels CHECK DIR LEVEL...
#                         says what the editor, started on these levels in DIR,
#                         will not: level-check's (CHECK's) line for each level
#                         before the first that loads, and when none loads, that
#                         the new level is saved as DIR/noname.txt.

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What building the editor and its tools needs on a fresh Debian 12 (level-convert
# reads XML with pugixml, JSON with nlohmann-json and compressed layers with zlib;
# the editor asks Xlib to tell it when the display goes away; level-render
# writes PNG with libpng).
RUN_PACKAGES=(cmake make g++ pkg-config liballegro4-dev libpng-dev
    libpugixml-dev nlohmann-json3-dev zlib1g-dev libzstd-dev libx11-dev)

# What the tests need besides: GoogleTest, Google Benchmark, an X server and the
# tools that drive and photograph the window, and the checkers; Tiled, whose
# command-line tools read, write and draw the maps level-convert writes, git for
# the level diffs, and what reads the man pages and builds the Debian package
# (dpkg-shlibdeps is in dpkg-dev) and lintian, which judges that package;
# loadpng, with which the tests decode the images the tools write;
# bash-completion, whose loader must find the programs' completion; acl and
# attr, whose setfacl and setfattr give test files ACLs and attributes;
# strace, which makes a chosen system call of a tool fail;
# clang-format-14, which checks that every C++ file is formatted as .clang-format says.
TEST_PACKAGES=(acl attr libgtest-dev libbenchmark-dev libloadpng4-dev xvfb xdotool imagemagick x11-utils valgrind
    clang-14 libclang-rt-14-dev clang-format-14 tiled git man-db groff-base dpkg-dev lintian bash-completion strace)

ensure_packages() {
    local missing=() package
    for package in "$@"; do
        if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q </dev/null
    apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
}

build_tree() {
    local dir="$1" type="$2"
    shift 2
    local configure=() targets=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        configure+=("$1")
        shift
    done
    [ "${1:-}" = -- ] && shift
    for target in "$@"; do targets+=(--target "$target"); done
    cmake -S "$REPO_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "${configure[@]}" >/dev/null
    cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
}

explain_levels() {
    local check="$1" dir="$2" level verdict
    shift 2
    for level in "$@"; do
        # The editor edits the first level that loads and that it may write.
        if verdict="$("$check" -- "$level" 2>&1)"; then
            verdict="$(grep -F ': note: the editor opens levels for writing too' <<<"$verdict")" ||
                return 0
            echo "$verdict"
        else
            echo "${verdict%%$'\n'*}"
        fi
    done
    echo "No level loads: the editor asks for the size of a new level and saves it as"
    echo "$dir/noname.txt"
}
