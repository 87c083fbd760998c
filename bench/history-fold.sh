#!/usr/bin/env bash
# The end of a run after a crawl of the generated site (5,000 pages by default): how long the
# program takes from its last line to its exit with the search history (which folds its journal
# into the file then) and without it (--no-history), and what the history holds afterwards.
#
# Usage: bench/history-fold.sh [--pages N] [--rounds N] [--build DIR] [--site DIR] [--keep]
set -euo pipefail
export LC_NUMERIC=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pages=5000
rounds=3
build=${BUILD_DIR:-$(dirname "$here")/build}
site=
keep=0
# shellcheck source=bench/site.sh
. "$here/site.sh"

die() {
    echo "history-fold: $*" >&2
    exit 1
}

while [ $# -gt 0 ]; do
    take_option "$@"
    shift "$taken"
done
check_options
hint="install them with scripts/install-deps.sh bench"
find_nginx
for tool in python3 wget; do
    command -v "$tool" >/dev/null || die "$tool not found; $hint"
done
mailtrawl=$build/mailtrawl/mailtrawl
[ -x "$mailtrawl" ] || die "no $mailtrawl; build it: cmake --build $build --target mailtrawl pagepull"

prepare_site
make_work history-fold
port=$(free_port)
start_nginx

# run NAME ARGS...: one crawl in a fresh data folder; prints the milliseconds from its last
# line on standard error to its exit.
run() {
    local name=$1
    shift
    rm -rf "$work/$name"
    mkdir -p "$work/$name"
    XDG_DATA_HOME=$work/$name LC_ALL=C.UTF-8 python3 - "$mailtrawl" "$@" <<'PY'
import subprocess, sys, time
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
last = time.monotonic()
for line in p.stderr:
    last = time.monotonic()
p.wait()
print(f"{(time.monotonic() - last) * 1000:.1f}")
PY
}

for round in $(seq "$rounds"); do
    with=$(run with --crawl "$start" --depth 9 --slots 30 --per-site 30 -q)
    without=$(run without --crawl "$start" --depth 9 --slots 30 --per-site 30 -q --no-history)
    history=$work/with/Trawlmark/mailtrawl/history.sqlite
    sightings=$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("select count(*) from sightings").fetchone()[0])' "$history")
    wal=$(stat -c %s "$history-wal" 2>/dev/null || echo 0)
    echo "round $round: last line to exit ${with} ms with the history, ${without} ms without;" \
        "$sightings sightings, history $(stat -c %s "$history") bytes, journal left $wal bytes"
done
