#!/usr/bin/env bash
# Times `mailtrawl --scan` against grep and ripgrep over a generated corpus of Chinese pages,
# in paired rounds whose order alternates, and counts what each printed: first over the pages
# one per file, then over the same pages joined into one file. Last, mailtrawl scans a file of
# about 2 GB (the joined pages repeated, written to $TMPDIR and removed afterwards) and its
# peak memory is read from /usr/bin/time.
#
# usage: bench/scan-vs-peers.sh [--size MB] [--dir DIR] [--build DIR] [--rounds N]
#   --size MB    corpus size (default 128)
#   --dir DIR    where the corpus lives; reused when it holds one of that size
#                (default ${TMPDIR:-/tmp}/trawl-corpus-<MB>mb)
#   --build DIR  build folder holding mailtrawl and gen_corpus (default $BUILD_DIR or
#                /work/main/build-bench); nothing is built here
#   --rounds N   timed rounds (default 5)
#   --big-mb MB  size of the file for the memory run (default 2048; 0 leaves the run out)
#   --no-hyperfine  time with the shell's clock even when hyperfine is there
set -euo pipefail
export LC_NUMERIC=C

size=128
dir=
build=${BUILD_DIR:-/work/main/build-bench}
rounds=5
big_mb=2048
use_hyperfine=1

die() {
    echo "scan-vs-peers: $*" >&2
    exit 1
}
usage() {
    sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'
}

while [ $# -gt 0 ]; do
    case $1 in
    --size) size=${2:?--size needs a value}; shift 2 ;;
    --size=*) size=${1#*=}; shift ;;
    --dir) dir=${2:?--dir needs a value}; shift 2 ;;
    --dir=*) dir=${1#*=}; shift ;;
    --build) build=${2:?--build needs a value}; shift 2 ;;
    --build=*) build=${1#*=}; shift ;;
    --rounds) rounds=${2:?--rounds needs a value}; shift 2 ;;
    --rounds=*) rounds=${1#*=}; shift ;;
    --big-mb) big_mb=${2:?--big-mb needs a value}; shift 2 ;;
    --big-mb=*) big_mb=${1#*=}; shift ;;
    --no-hyperfine) use_hyperfine=0; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; die "unknown argument: $1" ;;
    esac
done
case $size in '' | *[!0-9]* | 0) die "--size must be a whole number of MB" ;; esac
case $rounds in '' | *[!0-9]* | 0) die "--rounds must be a positive number" ;; esac
case $big_mb in '' | *[!0-9]*) die "--big-mb must be a whole number of MB" ;; esac
dir=${dir:-${TMPDIR:-/tmp}/trawl-corpus-${size}mb}

mailtrawl=$build/mailtrawl/mailtrawl
gen=$build/bench/gen_corpus
[ -x "$mailtrawl" ] || die "no $mailtrawl (build the mailtrawl target, or pass --build)"
[ -x "$gen" ] || die "no $gen (build the gen_corpus target, or pass --build)"
command -v grep >/dev/null || die "grep not found"
command -v rg >/dev/null || die "rg (ripgrep) not found"
[ "$big_mb" = 0 ] || [ -x /usr/bin/time ] || die "/usr/bin/time not found (package time), or pass --big-mb 0"
have_hyperfine=0
if [ $use_hyperfine = 1 ] && command -v hyperfine >/dev/null; then have_hyperfine=1; fi
[ "$size" -ge 100 ] || echo "note: a ${size} MB corpus is small; timings carry more noise" >&2

# The corpus: reused when the folder holds one of this size, written otherwise.
version=$("$gen" --version)
if [ -f "$dir/corpus.txt" ]; then
    grep -qx "size_mb $size" "$dir/corpus.txt" ||
        die "$dir holds a corpus of another size; pass --dir or remove it"
    grep -qx "generator $version" "$dir/corpus.txt" ||
        die "$dir holds a corpus from another generator version; remove it"
    echo "reusing corpus in $dir"
else
    echo "writing a ${size} MB corpus to $dir"
    "$gen" "$dir" "$size" >/dev/null
fi
pages=$dir/pages
bytes=$(awk '$1 == "bytes" { print $2 }' "$dir/corpus.txt")
files=$(find "$pages" -type f -name '*.html' | wc -l)
[ "$files" -gt 0 ] || die "no pages in $pages"
on_disk=$(find "$pages" -type f -name '*.html' -printf '%s\n' | awk '{ s += $1 } END { print s }')
[ "$on_disk" = "$bytes" ] || die "$pages holds $on_disk bytes, corpus.txt says $bytes; remove $dir"

work=$(mktemp -d "${TMPDIR:-/tmp}/scan-vs-peers.XXXXXX")
big=
trap 'rm -rf "$work"; [ -z "$big" ] || rm -f "$big"' EXIT

# mailtrawl gets the page list on one command line, so that it runs as one process like the
# others. Arguments plus environment must fit in ARG_MAX (a pointer and a NUL per argument).
arg_max=$(getconf ARG_MAX)
list_bytes=$(($(printf '%s\0' "$pages"/*.html | wc -c) + 8 * files + $(env | wc -c) + 4096))
q_pages=$(printf '%q' "$pages")
regex='[A-Za-z0-9._-]+@[A-Za-z0-9.-]+\.[A-Za-z]+'
# Its results go to a scratch file: `--output /dev/null` would have mailtrawl's atomic save
# put a regular file in place of /dev/null.
if [ "$list_bytes" -lt "$arg_max" ]; then
    split_note=
    cmd_mailtrawl="$(printf '%q' "$mailtrawl") --scan $q_pages/*.html --output $(printf '%q' "$work/mailtrawl.out")"
    count_mailtrawl="$(printf '%q' "$mailtrawl") --scan $q_pages/*.html"
else
    # Too long for one exec: xargs splits it over several processes, which is not quite the
    # same work (each starts with an empty address list), and the table says so.
    split_note="(xargs: file list of $list_bytes bytes exceeds ARG_MAX $arg_max)"
    cmd_mailtrawl="find $q_pages -name '*.html' -print0 | sort -z | xargs -0 $(printf '%q' "$mailtrawl") --scan > $(printf '%q' "$work/mailtrawl.out")"
    count_mailtrawl="find $q_pages -name '*.html' -print0 | sort -z | xargs -0 $(printf '%q' "$mailtrawl") --scan"
fi
cmd_grep="LC_ALL=C grep -ohE '$regex' -r $q_pages"
cmd_rg="rg -o --no-filename -a '$regex' $q_pages"

# Wall and CPU (user + system) seconds of one run, from bash's own timer (/usr/bin/time only
# gives hundredths).
time_once() {
    local TIMEFORMAT='%3R %3U %3S' t
    t=$({ time bash -c "$1" >"$work/discard" 2>&1; } 2>&1)
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$t"
}

# compare TITLE BYTES: times the commands in names/cmds in paired rounds, counts what the
# commands in counts print, and prints a table.
compare() {
    local title=$1 bytes=$2 i r name median min max cpu lines unique mbs
    local -a order args
    echo
    echo "== $title"
    echo "timed commands (bash -c), output piped and discarded:"
    for i in "${!names[@]}"; do
        printf '  %-9s %s\n' "${names[$i]}" "${cmds[$i]}"
    done
    [ -z "$split_note" ] || echo "  note: mailtrawl $split_note"
    echo "cores: $(nproc); rounds: $rounds, order alternating; timer: $([ $have_hyperfine = 1 ] && echo 'hyperfine --warmup 1 --runs 1 per command and round' || echo 'bash time, after one warm-up run each')"
    echo

    # times.txt: one "name wall_seconds cpu_seconds" line per run.
    : >"$work/times.txt"
    if [ $have_hyperfine = 0 ]; then
        for i in "${!names[@]}"; do
            time_once "${cmds[$i]}" >/dev/null
        done
    fi
    for ((r = 1; r <= rounds; r++)); do
        if ((r % 2)); then order=(0 1 2); else order=(2 1 0); fi
        if [ $have_hyperfine = 1 ]; then
            args=()
            for i in "${order[@]}"; do
                args+=(-n "${names[$i]}" "${cmds[$i]}")
            done
            hyperfine --shell=bash --warmup 1 --runs 1 --output=pipe --style=none \
                --export-csv "$work/round.csv" "${args[@]}" >/dev/null
            # command,mean,stddev,median,user,system,min,max: one run, so mean is its time.
            tail -n +2 "$work/round.csv" | awk -F, '{ print $1, $2, $5 + $6 }' >>"$work/times.txt"
        else
            for i in "${order[@]}"; do
                echo "${names[$i]} $(time_once "${cmds[$i]}")" >>"$work/times.txt"
            done
        fi
        echo "round $r/$rounds: $(awk -v n=$((${#names[@]} * r)) 'NR > n - 3 { printf "%s %.3fs  ", $1, $2 }' "$work/times.txt")"
    done

    # What each printed, from one more untimed run each.
    for i in "${!names[@]}"; do
        bash -c "${counts[$i]}" >"$work/${names[$i]}.txt" 2>"$work/${names[$i]}.err" ||
            die "${names[$i]} failed: $(cat "$work/${names[$i]}.err")"
    done

    echo
    echo "MB = 10^6 bytes; MB/s from the median wall time over $rounds rounds; cpu = user + system"
    printf '%-10s %9s %9s %9s %8s %9s %12s %8s\n' tool median_s min_s max_s MB/s cpu_med_s lines_printed unique
    for name in "${names[@]}"; do
        read -r median min max < <(stats "$name" 2)
        read -r cpu _ _ < <(stats "$name" 3)
        lines=$(wc -l <"$work/$name.txt")
        unique=$(sort -u "$work/$name.txt" | wc -l)
        mbs=$(awk -v b="$bytes" -v s="$median" 'BEGIN { printf "%.0f", (s > 0) ? b / s / 1e6 : 0 }')
        printf '%-10s %9.3f %9.3f %9.3f %8s %9.3f %12s %8s\n' "$name" "$median" "$min" "$max" "$mbs" "$cpu" \
            "$lines" "$unique"
    done
    echo
    echo "mailtrawl: $(tail -n 1 "$work/mailtrawl.err")"
}

# Median, least and most of one column of a tool's runs.
stats() {
    awk -v t="$1" -v c="$2" '$1 == t { print $c }' "$work/times.txt" | sort -g |
        awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                 print m, v[1], v[NR] }'
}

echo
echo "corpus: $files pages, $bytes bytes, in $pages"

names=(mailtrawl grep rg)
cmds=("$cmd_mailtrawl" "$cmd_grep" "$cmd_rg")
counts=("$count_mailtrawl" "$cmd_grep" "$cmd_rg")
compare "one file per page" "$bytes"

# The same pages in one file, in the order of their names.
one=$work/pages.html
find "$pages" -type f -name '*.html' -print0 | sort -z | xargs -0 cat >"$one"
q_one=$(printf '%q' "$one")
split_note=
names=(mailtrawl grep rg)
cmds=("$(printf '%q' "$mailtrawl") --scan $q_one --output $(printf '%q' "$work/mailtrawl.out")"
      "LC_ALL=C grep -ohE '$regex' $q_one"
      "rg -o --no-filename -a '$regex' $q_one")
counts=("$(printf '%q' "$mailtrawl") --scan $q_one" "${cmds[1]}" "${cmds[2]}")
compare "one file of $bytes bytes" "$bytes"

# Memory: a file of about big_mb MB, the joined pages over and over, scanned once. Its
# addresses are those of the joined pages; every further copy only adds duplicates.
if [ "$big_mb" -gt 0 ]; then
    big=$(mktemp "${TMPDIR:-/tmp}/scan-vs-peers-big.XXXXXX")
    copies=$(((big_mb * 1000000 + bytes - 1) / bytes))
    for ((c = 0; c < copies; c++)); do cat "$one"; done >"$big"
    big_bytes=$(stat -c %s "$big")
    echo
    echo "== peak memory: $(printf '%q' "$mailtrawl") --scan on one file of $big_bytes bytes ($copies copies of the joined pages)"
    /usr/bin/time -f '%M %e' -o "$work/big.time" "$mailtrawl" --scan "$big" \
        --output "$work/big.out" 2>"$work/big.err" || die "mailtrawl failed: $(cat "$work/big.err")"
    read -r peak_kb wall <"$work/big.time"
    printf 'peak resident %d KiB (%.1f MiB), wall %s s, %.0f MB/s\n' "$peak_kb" \
        "$(awk -v k="$peak_kb" 'BEGIN { print k / 1024 }')" "$wall" \
        "$(awk -v b="$big_bytes" -v s="$wall" 'BEGIN { print (s > 0) ? b / s / 1e6 : 0 }')"
    echo "mailtrawl: $(tail -n 1 "$work/big.err")"
    rm -f "$big"
    big=
fi
