#!/bin/bash
# tiled_bench.sh BUILD-DIR LEVEL... - level-convert beside Tiled's own command
# line (`tiled --export-map`, the established reader and writer of the same
# maps) on the maps of each LEVEL, as whole processes, in one run.
#
# For each level the TMX and JSON maps are made by the build's level-convert.
# Directions: tmx -> json, json -> tmx, tmx -> tmx, json -> json. Each
# direction runs ours and Tiled alternately, TILED_RUNS rounds (5 unless told)
# back to back; a level of more than 4 million cells gets one round of Tiled
# (it takes minutes) and only in the first direction, beside five of ours.
# Medians of the wall time and of GNU time's peak resident size. Both outputs
# are read back by ours into level files that must be byte for byte the same,
# so that the two did the same work. Markdown on standard output.
set -euo pipefail
build="$(realpath "$1")"
shift
levels=()
for level in "$@"; do levels+=("$(realpath "$level")"); done
ours="$build/tools/level-convert"
rounds="${TILED_RUNS:-5}"
export QT_QPA_PLATFORM=offscreen
work="$(mktemp -d "${TMPDIR:-/tmp}/tiled-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp "$build/../Tiles.bmp" "$work/" 2>/dev/null || true

now() { date +%s%N; }
# timed FILE COMMAND...: one run; appends "nanoseconds kib" to FILE.
timed() {
    local file="$1" start end
    shift
    start=$(now)
    /usr/bin/time -f "%M" -o "$file.rss" "$@" >/dev/null 2>&1
    end=$(now)
    echo "$((end - start)) $(cat "$file.rss")" >>"$file"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { awk '{ printf ($1 < 1e9 ? "%.3f s" : "%.2f s"), $1 / 1e9 }'; }

echo "| map | direction | Tiled, median | Tiled peak RSS | ours, median | ours peak RSS | Tiled / ours | target >= 30x |"
echo "|---|---|---|---|---|---|---|---|"
for level in "${levels[@]}"; do
    cd "$work"
    rm -f ./*.tmx ./*.json ./*.txt ./*.times ./*.rss
    "$ours" "$level" in.txt
    "$ours" in.txt in.tmx
    "$ours" in.txt in.json
    read -r width height < <(sed -n 1p in.txt | cut -d' ' -f5,6)
    tiledRounds=$rounds
    directions=("tmx json" "json tmx" "tmx tmx" "json json")
    if [ $((width * height)) -gt 4000000 ]; then
        tiledRounds=1
        directions=("tmx json")
    fi
    for d in "${directions[@]}"; do
        read -r from to <<<"$d"
        for round in $(seq 1 "$rounds"); do
            timed "ours-$from-$to.times" "$ours" "in.$from" "ours-out.$to" --to "$to"
            if [ "$round" -le "$tiledRounds" ]; then
                timed "tiled-$from-$to.times" tiled --export-map "$to" "in.$from" "tiled-out.$to"
            fi
        done
        "$ours" "ours-out.$to" ours-back.txt
        "$ours" "tiled-out.$to" tiled-back.txt
        cmp -s ours-back.txt tiled-back.txt ||
            { echo "$from -> $to: Tiled's map and ours hold different levels" >&2; exit 1; }
        oc=$(cut -d' ' -f1 "ours-$from-$to.times" | median)
        tc=$(cut -d' ' -f1 "tiled-$from-$to.times" | median)
        ratio=$(awk -v a="$tc" -v b="$oc" 'BEGIN { printf "%.1f", a / b }')
        orss=$(cut -d' ' -f2 "ours-$from-$to.times" | median)
        trss=$(cut -d' ' -f2 "tiled-$from-$to.times" | median)
        echo "| ${width} x ${height} | $from → $to | $(echo "$tc" | seconds) ($(wc -l <"tiled-$from-$to.times") runs) | $((trss / 1024)) MiB | $(echo "$oc" | seconds) ($(wc -l <"ours-$from-$to.times") runs) | $((orss / 1024)) MiB | ${ratio}x | $(awk -v r="$ratio" 'BEGIN { print (r >= 30 ? "yes" : "NO") }') |"
    done
done
