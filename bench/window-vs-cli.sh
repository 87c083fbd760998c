#!/usr/bin/env bash
# Times a directed crawl through the main window (bench_window, offscreen) against the same
# crawl through the command line (mailtrawl --crawl), on the generated static site of
# crawl-vs-peers.sh served by a private nginx on 127.0.0.1, in rounds whose order alternates;
# then times the window's address list of a million rows (add, scroll, sort).
#
# usage: bench/window-vs-cli.sh [--build DIR] [--pages N] [--rounds N] [--rows N] [--site DIR]
#                               [--keep]
#   --build DIR  build folder holding bench/bench_window, mailtrawl/mailtrawl and
#                mailtrawl/pagepull (default $BUILD_DIR, else build/ in the source tree);
#                nothing is built here: cmake --build DIR --target bench_window mailtrawl pagepull
#   --pages N    pages in the site (default 5000)
#   --rounds N   timed rounds (default 3), after one untimed warm-up run of each
#   --rows N     rows of the address list (default 1000000)
#   --site DIR   where the site lives; reused when it holds one of N pages from gen-site.py
#                (default ${TMPDIR:-/tmp}/trawl-site-<N>p, shared with crawl-vs-peers.sh)
#   --keep       keep the work folder (nginx log, each command's output and JSON)
#
# The window crawls three times a round: with the search history (as it runs by default),
# without it (bench_window --no-history), and with the history and the results table open,
# sorted by address, so that every new row takes its place in that order (--results-table);
# each run starts with an empty data folder of its own.
# All crawls: depth 5, six fetches at once. Wall time is that of the whole command (bash's
# clock), start-up included; bench_window also reports the crawl alone, from the Start click
# to the end of the search. The tick gap is the longest time between two ticks of a 10 ms timer
# on the window's thread during the crawl: how long the window could not answer.
#
# Goals, reported and not enforced (the script exits 0 whenever everything ran): window/cli
# wall time at most 1.25, longest tick gap under 50 ms; each list phase under 1 s and no gap
# over 100 ms except in the sort.
set -euo pipefail
export LC_NUMERIC=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pages=5000
rounds=3
rows=1000000
build=${BUILD_DIR:-$(dirname "$here")/build}
site=
keep=0
# shellcheck source=bench/site.sh
. "$here/site.sh"

die() {
    echo "window-vs-cli: $*" >&2
    exit 1
}

while [ $# -gt 0 ]; do
    case $1 in
    --rows) rows=${2:?--rows needs a value}; shift 2 ;;
    --rows=*) rows=${1#*=}; shift ;;
    *) take_option "$@"; shift "$taken" ;;
    esac
done
check_options
case $rows in '' | *[!0-9]* | 0) die "--rows must be a positive number" ;; esac

hint="install them with scripts/install-deps.sh bench"
find_nginx
for tool in python3 wget; do
    command -v "$tool" >/dev/null || die "$tool not found; $hint"
done
bench_window=$build/bench/bench_window
mailtrawl=$build/mailtrawl/mailtrawl
pagepull=$build/mailtrawl/pagepull
for program in "$bench_window" "$mailtrawl" "$pagepull"; do
    [ -x "$program" ] || die "no $program; build it: cmake --build $build --target bench_window mailtrawl pagepull"
done

# The site, shared with crawl-vs-peers.sh.
prepare_site
truth_pages=$(wc -l <"$site/truth-pages.txt")
truth_addresses=$(wc -l <"$site/truth-addresses.txt")

make_work window-vs-cli

# A private nginx on a free port of 127.0.0.1, configured as crawl-vs-peers.sh does.
port=$(free_port)
start_nginx

# json FILE KEYS: a figure out of bench_window's JSON, by dotted keys; a list gives its length,
# a truth value 1 or 0, a missing figure "-".
json() {
    python3 - "$1" "$2" <<'EOF' 2>/dev/null || echo -
import json, sys
try:
    value = json.load(open(sys.argv[1]))
    for key in sys.argv[2].split("."):
        value = value[int(key)] if isinstance(value, list) else value[key]
    if isinstance(value, list):
        value = len(value)
    elif isinstance(value, bool):
        value = int(value)
    elif isinstance(value, float):
        value = "%.1f" % value
    print(value)
except Exception:
    print("-")
EOF
}

# One run into $work/run/<tool>; appends "<round> <tool> <wall s> <exit> <pages> <addresses>
# <crawl ms> <longest gap ms> <p99 gap ms> <state saves>" to results.txt.
: >"$work/results.txt"
record() {
    local round=$1 tool=$2 out=$work/run/$2 t0 t1 status=0 found_pages found_addresses
    rm -rf "$out"
    mkdir -p "$out"
    case $tool in
    window) cmd=("$bench_window" --crawl "$start" --pagepull "$pagepull" --json "$out/figures.json") ;;
    window-nohist) cmd=("$bench_window" --crawl "$start" --pagepull "$pagepull" --no-history
        --json "$out/figures.json") ;;
    window-table) cmd=("$bench_window" --crawl "$start" --pagepull "$pagepull" --results-table
        --json "$out/figures.json") ;;
    cli) cmd=("$mailtrawl" --crawl "$start" --depth 5 --slots 6 --output "$out/addresses.txt"
        --visited "$out/visited.txt") ;;
    esac
    # Each run starts without a search history, in a data folder of the benchmark's own.
    rm -rf "$work/data"
    mkdir -p "$work/data"
    t0=$EPOCHREALTIME
    XDG_DATA_HOME=$work/data "${cmd[@]}" >"$out/stdout" 2>"$out/stderr" </dev/null || status=$?
    t1=$EPOCHREALTIME
    if [ "$tool" != cli ]; then
        found_pages=$(json "$out/figures.json" crawl.pages_visited)
        found_addresses=$(json "$out/figures.json" crawl.addresses)
        extra="$(json "$out/figures.json" crawl.wall_ms) $(json "$out/figures.json" crawl.longest_gap_ms)"
        extra="$extra $(json "$out/figures.json" crawl.p99_gap_ms)"
        extra="$extra $(json "$out/figures.json" crawl.checkpoints)"
    else
        found_pages=$(grep -c . "$out/visited.txt" 2>/dev/null || true)
        found_addresses=$(grep -c . "$out/addresses.txt" 2>/dev/null || true)
        extra="- - - -"
    fi
    echo "$round $tool $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }') $status" \
        "${found_pages:-0} ${found_addresses:-0} $extra" >>"$work/results.txt"
    [ "$status" = 0 ] || echo "  note: $tool exited with status $status in round $round" \
        "($(tail -n 1 "$out/stderr" 2>/dev/null))" >&2
}

col() { # tool column: the column over the tool's timed runs, one a line
    awk -v t="$1" -v c="$2" '$1 >= 1 && $2 == t && $c != "-" { print $c }' "$work/results.txt"
}
median() { # of the numbers on stdin
    sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; else print "-" }'
}
goal() { # yes/NO for an awk condition on $1
    awk -v v="$1" "BEGIN { exit !(v != \"-\" && ($2)) }" && echo yes || echo NO
}

echo "site: $pages pages; truth: $truth_pages pages within reach, $truth_addresses addresses"
echo "server: nginx on 127.0.0.1:$port"
echo "cores: $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "window: bench_window --crawl $start"
echo "cli:    mailtrawl --crawl $start --depth 5 --slots 6"
record 0 window
record 0 cli
record 0 window-nohist
record 0 window-table
echo "warm-up: $(awk '$1 == 0 { printf "%s %.2fs  ", $2, $3 }' "$work/results.txt")"
for ((r = 1; r <= rounds; r++)); do
    if ((r % 2 == 1)); then
        order=(window cli window-nohist window-table)
    else
        order=(window-table window-nohist cli window)
    fi
    for tool in "${order[@]}"; do
        record "$r" "$tool"
    done
    echo "round $r/$rounds: $(awk -v r=$r '$1 == r { printf "%s %.2fs  ", $2, $3 }' "$work/results.txt")"
done
echo "load average after the crawls: $(cut -d' ' -f1-3 /proc/loadavg)"

window_s=$(col window 3 | median)
cli_s=$(col cli 3 | median)
ratio=$(awk -v w="$window_s" -v c="$cli_s" 'BEGIN { if (c > 0) printf "%.3f", w / c; else print "-" }')
gap=$( (col window 8; col window-nohist 8; col window-table 8) | sort -g | tail -n 1)
table_gap=$(col window-table 8 | sort -g | tail -n 1)
table_gap=${table_gap:--}
gap=${gap:--}
echo
printf '%-13s %9s %9s %9s %9s %11s\n' run median_s min_s max_s pages addresses
for tool in window window-nohist window-table cli; do
    printf '%-13s %9.3f %9.3f %9.3f %9s %11s\n' "$tool" "$(col "$tool" 3 | median)" \
        "$(col "$tool" 3 | sort -g | head -n 1)" "$(col "$tool" 3 | sort -g | tail -n 1)" \
        "$(col "$tool" 5 | sort -u | paste -sd/)" "$(col "$tool" 6 | sort -u | paste -sd/)"
done
echo "window crawl alone (Start to end), median ms: $(col window 7 | median)" \
    "(without the search history: $(col window-nohist 7 | median))"
history_ratio=$(awk -v a="$(col window 7 | median)" -v b="$(col window-nohist 7 | median)" \
    'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }')
echo "ratio crawl with history / without, medians: $history_ratio" \
    "(goal <= 1.1: $(goal "$history_ratio" 'v <= 1.1'))"
echo "ratio window/cli, median wall: $ratio (goal <= 1.25: $(goal "$ratio" 'v <= 1.25'))"
echo "longest tick gap with the results table open: $table_gap ms" \
    "(goal < 50: $(goal "$table_gap" 'v < 50'))"
echo "longest tick gap in any window crawl: $gap ms (goal < 50: $(goal "$gap" 'v < 50'));" \
    "p99 gap, median of runs: $(col window 9 | median) ms"
echo "state saves along the way in each window crawl: $(col window 10 | paste -sd' ')" \
    "(bench_window saves every second, the window every minute, both after 10,000 new rows)"

echo
echo "address list of $rows rows (load average before: $(cut -d' ' -f1-3 /proc/loadavg))"
rows_status=0
"$bench_window" --rows "$rows" --json "$work/rows.json" >"$work/rows.txt" 2>"$work/rows.err" ||
    rows_status=$?
if [ "$rows_status" != 0 ]; then
    echo "  bench_window --rows exited with status $rows_status: $(tail -n 3 "$work/rows.err")"
else
    cat "$work/rows.txt"
    phases=$(json "$work/rows.json" rows.phases)
    [ "$phases" != - ] || phases=0
    for ((i = 0; i < phases; i++)); do
        # The engine alone shows where time goes; no goal applies to it.
        [ "$(json "$work/rows.json" "rows.phases.$i.diagnostic")" = 1 ] && continue
        name=$(json "$work/rows.json" "rows.phases.$i.phase")
        ms=$(json "$work/rows.json" "rows.phases.$i.ms")
        stall=$(json "$work/rows.json" "rows.phases.$i.longest_gap_ms")
        if [ "$name" = sort ]; then
            verdict="time $(goal "$ms" 'v < 1000'), stall not judged"
        else
            verdict="time $(goal "$ms" 'v < 1000'), stall $(goal "$stall" 'v <= 100')"
        fi
        printf '  goal %-28s %s\n' "$name:" "$verdict"
    done
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit 0
