#!/bin/bash
# render_bench.sh REFERENCE OURS [CELLS] - level-render's whole-level image of
# a CELLS x CELLS benchmark level (default 180: a 5776 x 5776 image), ours
# against a reference build of level-render, side by side in one run.
#
# Both run as whole processes on the same level, tile sheet and output
# directory (next to the level, on the disk the level is on), alternately:
# five warm runs each (back to back) and three cold ones (each after 6 s idle,
# when this machine has handed freed memory back to the host). For each: the
# median and the best wall time, the median peak resident size (GNU time's
# maximum RSS) and the file size. Then both images are decoded by ImageMagick
# and compared pixel for pixel. Run from scripts/bench's build directory:
#   bench/render_bench.sh /path/to/reference/level-render tools/level-render
set -euo pipefail
reference="$(realpath "$1")"
ours="$(realpath "$2")"
cells="${3:-180}"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=bench/process_runs.sh
source "$here/process_runs.sh"
work="$(mktemp -d "${TMPDIR:-/var/tmp}/render-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
make_level="$(dirname "$ours")/../bench/make-bench-level"
"$make_level" "$cells" "$cells" "$work/level.txt"
cp "$here/../Tiles.bmp" "$work/"
cd "$work"

# run NAME PROGRAM: one run; appends "seconds kib bytes" to NAME.times.
run() {
    /usr/bin/time -f "%e %M" -o "$1.time" "$2" level.txt "$1.png" >/dev/null
    echo "$(cat "$1.time") $(stat -c %s "$1.png")" >>"$1.$3"
}
warm_then_cold reference "$reference" ours "$ours"
runs_table . build '%s' 'PNG size' reference ours
differing="$(/usr/bin/compare -metric AE reference.png ours.png null: 2>&1 || true)"
echo "pixels that differ between the two images (ImageMagick compare -metric AE): $differing"
