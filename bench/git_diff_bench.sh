#!/bin/bash
# git_diff_bench.sh LEVEL-CONVERT - what `git log -p` costs on a repository
# whose level file was once replaced by a compressed map of 10000 x 10000
# cells (1 MB of file, 400 MB of gids a layer), through the textconv filter of
# docs/git.md (`--to textconv`) against the row form the README used to give
# (`--to rows`), side by side in one run.
#
# A scratch repository gets two commits of the map (the second changes a
# header property) after one of a small level. Both filters run as whole
# `git log -p` processes, alternately: five warm runs each (back to back) and
# three cold ones (each after 6 s idle). For each: the median and the best
# wall time, the median peak resident size (GNU time's maximum RSS of git and
# the filters it waited for) and the size of the output. The map is made by
# level-convert and gzip. Run from scripts/bench's build directory:
#   bench/git_diff_bench.sh tools/level-convert
set -euo pipefail
# shellcheck source=bench/process_runs.sh
source "$(dirname "${BASH_SOURCE[0]}")/process_runs.sh"
convert="$(realpath "$1")"
work="$(mktemp -d "${TMPDIR:-/var/tmp}/git-diff-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME="$work" GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
git init -q repo
cd repo
commit() { git -c user.name=Bench -c user.email=bench@example.com commit -qam "$1"; }

# A 1 x 1 level as a map, grown to 10000 x 10000 cells of gzip-compressed zeros.
printf 'VORNA 0 0 0 1 1 0 0 %s' "$(printf '0 %.0s' $(seq 600))" >level.txt
echo '*.txt diff=level' >.gitattributes
git add .gitattributes level.txt
commit "a level"
"$convert" level.txt ../small.tmx
head -c 400000000 /dev/zero | gzip -9 | base64 -w0 >../zeros.b64
sed -e 's/width="1" height="1"/width="10000" height="10000"/g' \
    -e 's|<data encoding="csv">|<data encoding="base64" compression="gzip">|' ../small.tmx >../grown.tmx
awk 'NR == FNR { data = $0; next }
     /<data encoding="base64"/ { print; print data; skip = 1; next }
     skip && /<\/data>/ { skip = 0 }
     !skip { print }' ../zeros.b64 ../grown.tmx >level.txt
commit "the level as a map"
sed -i 's/name="headerA" type="int" value="0"/name="headerA" type="int" value="1"/' level.txt
commit "the map changed"
echo "Map: $(stat -c %s level.txt) bytes"

# run NAME FORM KIND: one git log -p; appends "seconds kib bytes" to NAME.KIND.
run() {
    git config diff.level.textconv "$convert --to $2"
    /usr/bin/time -f "%e %M" -o "../$1.time" git log -p >../out 2>/dev/null || true
    echo "$(cat "../$1.time") $(stat -c %s ../out)" >>"../$1.$3"
}
warm_then_cold rows rows textconv textconv
runs_table .. filter '--to %s' output rows textconv
