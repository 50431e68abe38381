#!/bin/bash
# convert_bench.sh BUILD-DIR LEVEL [REFERENCE] - level-convert in every
# direction on LEVEL (scripts/bench gives the 4000 x 4000 one), as a user waits
# for it: whole processes, cold and warm, beside the floor and, when given,
# REFERENCE (another build of level-convert), in one run.
#
# The maps are made from LEVEL by the build's own level-convert first. For each
# direction (level -> tmx, level -> json, tmx -> level, json -> level,
# tmx -> json, tmx -> tmx): RUNS cold runs (5 unless CONVERT_RUNS says; each
# after CONVERT_IDLE seconds idle, 3 unless told, with the file system's dirty
# data written out first) and as many warm ones back to back; median and best.
# The floor is convert-floor (reading the input and writing the output's bytes
# with fsync and a rename, as level-convert puts its output in place), run the
# same way, first in each direction: run after the converters, its cold runs
# came out three to five times its warm ones (while theirs did not move), which
# flattered the ratio. The ratio and the target (3x) are on the cold medians;
# the ratio to the floor's warm median is shown beside it. Peak RSS is
# GNU time's maximum resident size, the largest of the cold runs; its target is
# the level's two layers twice over plus 16 MiB. Outputs of ours and the
# reference are compared byte for byte. Markdown on standard output.
set -euo pipefail
build="$(realpath "$1")"
level="$(realpath "$2")"
reference="${3:+$(realpath "$3")}"
runs="${CONVERT_RUNS:-5}"
idle="${CONVERT_IDLE:-3}"
ours="$build/tools/level-convert"
floor="$build/bench/convert-floor"
work="$(mktemp -d "$(dirname "$level")/convert-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp "$build/../Tiles.bmp" "$work/" 2>/dev/null || true
cd "$work"
"$ours" "$level" in.txt
"$ours" in.txt in.tmx
"$ours" in.txt in.json
read -r width height < <(sed -n 1p in.txt | cut -d' ' -f5,6)
layers=$((2 * width * height * 4))

now() { date +%s%N; }
# timed LABEL KIND COMMAND...: one run; appends "nanoseconds kib" to LABEL.KIND.
timed() {
    local label="$1" kind="$2" start end
    shift 2
    start=$(now)
    /usr/bin/time -f "%M" -o "$label.rss" "$@" >/dev/null
    end=$(now)
    echo "$((end - start)) $(cat "$label.rss")" >>"$label.$kind"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
best() { sort -n | head -n 1; }
ms() { awk '{ printf "%.0f ms", $1 / 1e6 }'; }

directions=("txt tmx" "txt json" "tmx txt" "json txt" "tmx json" "tmx tmx")
programs=(floor ours)
[ -n "$reference" ] && programs+=(reference)
for d in "${directions[@]}"; do
    read -r from to <<<"$d"
    "$ours" "in.$from" "expected.$to" --to "$([ "$to" = txt ] && echo level || echo "$to")"
done
for round in $(seq 1 "$runs"); do
    for d in "${directions[@]}"; do
        read -r from to <<<"$d"
        form="$([ "$to" = txt ] && echo level || echo "$to")"
        bytes=$(stat -c %s "expected.$to")
        for p in "${programs[@]}"; do
            for kind in cold warm; do
                [ "$kind" = cold ] && { sync; sleep "$idle"; }
                case "$p" in
                ours) timed "ours-$from-$to" "$kind" "$ours" "in.$from" "out.$to" --to "$form" ;;
                reference) timed "ref-$from-$to" "$kind" "$reference" "in.$from" "ref.$to" --to "$form" ;;
                floor) timed "floor-$from-$to" "$kind" "$floor" "in.$from" "$bytes" "floor.$to" ;;
                esac
            done
        done
        cmp -s "out.$to" "expected.$to" || { echo "output of $from -> $to changed between runs" >&2; exit 1; }
        if [ -n "$reference" ] && ! cmp -s "ref.$to" "out.$to"; then
            echo "$from -> $to: the reference's output differs from ours" >&2
            exit 1
        fi
    done
done

target_rss=$((2 * layers / 1024 + 16 * 1024))
echo "level-convert on a ${width} x ${height} level ($(stat -c %s in.txt) bytes; layers $((layers / 1048576)) MiB), $runs cold runs after ${idle} s idle and $runs warm:"
echo
header="| direction | ours cold median | ours cold best | ours warm median | floor cold median | floor warm median | ratio (cold) | within 3x | ours cold / floor warm | peak RSS | within $((target_rss / 1024)) MiB |"
rule="|---|---|---|---|---|---|---|---|---|---|---|"
if [ -n "$reference" ]; then
    header="$header reference cold median | reference peak RSS |"
    rule="$rule---|---|"
fi
echo "$header"
echo "$rule"
for d in "${directions[@]}"; do
    read -r from to <<<"$d"
    oc=$(cut -d' ' -f1 "ours-$from-$to.cold" | median)
    fc=$(cut -d' ' -f1 "floor-$from-$to.cold" | median)
    rss=$(cut -d' ' -f2 "ours-$from-$to.cold" | sort -n | tail -n 1)
    ratio=$(awk -v a="$oc" -v b="$fc" 'BEGIN { printf "%.2f", a / b }')
    fw=$(cut -d' ' -f1 "floor-$from-$to.warm" | median)
    warmRatio=$(awk -v a="$oc" -v b="$fw" 'BEGIN { printf "%.2f", a / b }')
    row="| ${from/txt/level} → ${to/txt/level} | $(echo "$oc" | ms) | $(cut -d' ' -f1 "ours-$from-$to.cold" | best | ms) | $(cut -d' ' -f1 "ours-$from-$to.warm" | median | ms) | $(echo "$fc" | ms) | $(echo "$fw" | ms) | ${ratio}x | $(awk -v r="$ratio" 'BEGIN { print (r <= 3 ? "yes" : "NO") }') | ${warmRatio}x | $((rss / 1024)) MiB | $([ "$rss" -le "$target_rss" ] && echo yes || echo NO) |"
    if [ -n "$reference" ]; then
        row="$row $(cut -d' ' -f1 "ref-$from-$to.cold" | median | ms) | $(($(cut -d' ' -f2 "ref-$from-$to.cold" | sort -n | tail -n 1) / 1024)) MiB |"
    fi
    echo "$row"
done
