# process_runs.sh - sourced by the benchmarks that time whole processes
# (render_bench.sh, git_diff_bench.sh): the same rounds and the same table for
# each, so that their figures compare.
#
# The caller defines run NAME ARG KIND, which runs one process and appends
# "seconds kib bytes" to a file NAME.KIND.
#
# warm_then_cold NAME ARG [NAME ARG]: five warm rounds (back to back), then
# three cold ones (each run after 6 s idle, when this machine has handed freed
# memory back to the host), the pairs alternating within a round.
#
# runs_table DIR FIRST LABEL LAST NAME...: the markdown table of DIR/NAME.warm
# and DIR/NAME.cold, one row each: LABEL (a printf format given NAME) under the
# heading FIRST, the runs, the median and best wall time, the median peak
# resident size and, under the heading LAST, the median of the third field in
# MB.
warm_then_cold() {
    local i
    for i in 1 2 3 4 5; do
        run "$1" "$2" warm
        run "$3" "$4" warm
    done
    for i in 1 2 3; do
        sleep 6
        run "$1" "$2" cold
        sleep 6
        run "$3" "$4" cold
    done
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
best() { sort -n | head -n 1; }

runs_table() {
    local dir="$1" first="$2" label="$3" last="$4" kind name file
    shift 4
    printf '| %s | runs | time median | time best | peak RSS median | %s |\n' "$first" "$last"
    printf '|---|---|---|---|---|---|\n'
    for kind in warm cold; do
        for name in "$@"; do
            file="$dir/$name.$kind"
            printf "| $label | %s %s | %s s | %s s | %.1f MiB | %.1f MB |\n" "$name" \
                "$(wc -l <"$file")" "$kind" \
                "$(cut -d' ' -f1 "$file" | median)" "$(cut -d' ' -f1 "$file" | best)" \
                "$(cut -d' ' -f2 "$file" | median | awk '{ print $1 / 1024 }')" \
                "$(cut -d' ' -f3 "$file" | median | awk '{ print $1 / 1e6 }')"
        done
    done
}
