#!/bin/bash
# fuzz/write_map_corpus.sh LEVEL_CONVERT WRITE_MAP_CORPUS CORPUS - writes the
# seeds of the map fuzzers, every one of them written by Tiled itself:
# CORPUS/tmx_map/seeds and CORPUS/json_map/seeds get what `tiled --export-map`
# makes of two levels converted by level-convert, in every layer format Tiled
# keeps (csv, base64, zlib, gzip, zstd, xml), with what designers add (names,
# types, an object without a slot, a string property, a translucent locked
# layer) and with what a level cannot hold (an ellipse); CORPUS/layer_data/seeds
# gets the layers of those TMX maps. Old seeds are replaced; regressions are
# left alone.
set -euo pipefail
if [ $# -ne 3 ]; then
    echo "usage: $0 LEVEL_CONVERT WRITE_MAP_CORPUS CORPUS" >&2
    exit 2
fi
convert="$(realpath "$1")" writer="$(realpath "$2")" corpus="$(realpath "$3")"
levels="$(realpath "$(dirname "${BASH_SOURCE[0]}")/../levels")"
work="$(mktemp -d "${TMPDIR:-/tmp}/map-corpus.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/runtime" "$work/ours"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"

# A 3 x 2 level with header values, markers of both kinds and a stale free slot.
{
    printf 'VORNA 5 -7 1 3 2 1 2 3 4 5 6 0 12 0 24 0 7'
    printf ' 32 64 1 96 0 2 64 32 0'
    for ((s = 3; s < 100; s++)); do printf ' 0 0 0'; done
    printf ' 0 32 2'
    for ((s = 1; s < 100; s++)); do printf ' 0 0 0'; done
    printf '\n'
} >"$work/markers.txt"

cd "$work"
for level in "$levels/small.txt" "$work/markers.txt"; do
    name="$(basename "$level" .txt)"
    "$convert" "$level" "$name.tmx"
    "$writer" maps "$name.tmx" ours
done

for dir in tmx_map json_map layer_data; do
    mkdir -p "$corpus/$dir/seeds" "$corpus/$dir/regressions"
    rm -f "$corpus/$dir/seeds/"*
done
# Tiled writes the image's path relative to the map it writes, and reads the
# sheet for the tile count: its maps are written beside ours and the sheet.
cp "$levels/../Tiles.bmp" ours/
for map in ours/*.tmx; do
    name="$(basename "$map" .tmx)"
    tiled --export-map tmx "$map" "ours/tiled.tmx"
    mv ours/tiled.tmx "$corpus/tmx_map/seeds/$name.tmx"
    tiled --export-map json "$map" "ours/tiled.json"
    mv ours/tiled.json "$corpus/json_map/seeds/$name.json"
done
tiled --export-map --minimize json ours/markers-csv.tmx ours/tiled.json
mv ours/tiled.json "$corpus/json_map/seeds/markers-minimized.json"
"$writer" layers "$corpus/layer_data/seeds" "$corpus/tmx_map/seeds/"*.tmx
ls "$corpus"/{tmx_map,json_map,layer_data}/seeds | wc -l
