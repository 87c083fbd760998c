#!/usr/bin/env bash
# Crawls a slow web: bench/latency_server.py serves 8 sites on 8 ports of 127.0.0.1 (about 800
# pages in all), every answer held back 100 ms, and mailtrawl crawls it to depth 5 from the
# first site's start page, once for each number of parallel fetches asked for. With fetches
# that wait on the network rather than on the processor, the pages per second show how many
# fetches really run at once, and the server's peak of requests in flight at one site shows
# whether a site is asked more than it should be.
#
# usage: bench/latency-web.sh [--slots "6 50"] [--delay-ms 100] [--robots-allow] [--build DIR]
#                             [--keep]
#   --slots LIST   the --slots values to crawl with, one crawl each (default "6 50")
#   --delay-ms N   the delay of every answer (default 100)
#   --robots-allow every site's /robots.txt allows all, instead of answering 404
#   --build DIR    build folder holding mailtrawl/mailtrawl and pagepull (default $BUILD_DIR,
#                  else build/ in the source tree); nothing is built here
#   --keep         keep the work folder: each crawl's addresses, visited list, stderr and stats
#
# A fresh server for each crawl, so that its counters are that crawl's own. A mailtrawl that
# rejects an option (say, a --slots value it does not take) stops the script with its message
# and a non-zero status.
set -euo pipefail
export LC_NUMERIC=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${BUILD_DIR:-$(dirname "$here")/build}
slot_list="6 50"
delay_ms=100
robots=()
keep=0
# A crawl of this web takes seconds; past this it is stuck.
crawl_limit_s=600

die() {
    echo "latency-web: $*" >&2
    exit 1
}

usage() {
    sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'
}

while [ $# -gt 0 ]; do
    case $1 in
    --slots) slot_list=${2:?--slots needs a value}; shift 2 ;;
    --delay-ms) delay_ms=${2:?--delay-ms needs a value}; shift 2 ;;
    --robots-allow) robots=(--robots-allow); shift ;;
    --build) build=${2:?--build needs a value}; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; die "unknown argument: $1" ;;
    esac
done
case $delay_ms in '' | *[!0-9]*) die "--delay-ms must be a whole number" ;; esac
for slots in $slot_list; do
    case $slots in '' | *[!0-9]*) die "--slots takes whole numbers, not $slots" ;; esac
done

mailtrawl=$build/mailtrawl/mailtrawl
[ -x "$mailtrawl" ] || die "no $mailtrawl; build the mailtrawl and pagepull targets first"
command -v python3 >/dev/null || die "python3 not found"

work=$(mktemp -d "${TMPDIR:-/tmp}/latency-web.XXXXXX")
server_pid=

stop_server() {
    if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
        kill -TERM "$server_pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$server_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$server_pid" 2>/dev/null || true
    fi
    [ -z "$server_pid" ] || wait "$server_pid" 2>/dev/null || true
    server_pid=
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    stop_server
    if [ "$keep" = 1 ]; then
        echo "kept $work" >&2
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# start_server NAME: a fresh server whose ports and stats go to $work/NAME.*; sets server_pid
# and start, the first site's start page.
start_server() {
    local name=$1
    python3 "$here/latency_server.py" --delay-ms "$delay_ms" "${robots[@]}" \
        --ports-file "$work/$name.ports" --stats "$work/$name.stats.json" \
        2>"$work/$name.server.log" &
    server_pid=$!
    for try in $(seq 100); do
        [ -s "$work/$name.ports" ] && break
        kill -0 "$server_pid" 2>/dev/null ||
            die "the server did not start: $(cat "$work/$name.server.log")"
        [ "$try" -lt 100 ] || die "the server did not start within 10 s"
        sleep 0.1
    done
    start=http://127.0.0.1:$(head -n 1 "$work/$name.ports")/
}

printf '%-7s %8s %8s %10s %10s %14s %8s\n' slots pages wall_s pages/s addresses peak_at_site served
for slots in $slot_list; do
    name=slots$slots
    start_server "$name"
    began=$(date +%s.%N)
    status=0
    timeout "$crawl_limit_s" "$mailtrawl" --crawl "$start" --depth 5 --slots "$slots" -q \
        -o "$work/$name.addresses" --visited "$work/$name.visited" \
        2>"$work/$name.stderr" || status=$?
    ended=$(date +%s.%N)
    stop_server
    if [ "$status" -ne 0 ]; then
        cat "$work/$name.stderr" >&2
        [ "$status" -ne 124 ] || die "mailtrawl --slots $slots did not finish in ${crawl_limit_s} s"
        die "mailtrawl --slots $slots failed with status $status (see above)"
    fi
    [ -s "$work/$name.stats.json" ] || die "the server wrote no stats for --slots $slots"
    python3 - "$slots" "$began" "$ended" "$work/$name.visited" "$work/$name.addresses" \
        "$work/$name.stats.json" <<'EOF'
import json, sys
slots, began, ended, visited, addresses, stats = sys.argv[1:]
wall = float(ended) - float(began)
pages = sum(1 for line in open(visited, encoding="utf-8") if line.strip())
found = sum(1 for line in open(addresses, encoding="utf-8") if line.strip())
stats = json.load(open(stats))
print(f"{slots:<7} {pages:>8} {wall:>8.2f} {pages / wall:>10.1f} {found:>10} "
      f"{stats['max_peak_in_flight']:>14} {stats['total_served']:>8}")
EOF
done
