#!/usr/bin/env bash
# Times `mailtrawl --crawl` with `--verify` against the same crawl without it, in paired rounds
# whose order alternates, on the generated site of crawl-vs-peers.sh served by a private nginx
# on 127.0.0.1, and a private dnsmasq on 127.0.0.1 that answers for the site's address domains
# (of ten domains: eight with an MX, one with an A record only, one missing).
#
# usage: bench/verify-crawl.sh [--pages N] [--rounds N] [--build DIR] [--site DIR] [--keep]
#   --pages N    pages in the site (default 5000)
#   --rounds N   timed pairs (default 5)
#   --build DIR  build folder holding mailtrawl/mailtrawl (default $BUILD_DIR, else build/)
#   --site DIR   where the site lives (default ${TMPDIR:-/tmp}/trawl-site-<N>p)
#   --keep       keep the work folder
#
# Each run crawls to depth 5 over 6 slots and writes CSV; the verified run also waits for the
# last answers before it writes. Printed: each pair's wall times and their ratio, and the
# median ratio; the verified runs' addresses by mail_domain, checked against the records.
set -euo pipefail
export LC_NUMERIC=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pages=5000
rounds=5
build=${BUILD_DIR:-$(dirname "$here")/build}
site=
keep=0
# shellcheck source=bench/site.sh
. "$here/site.sh"

die() {
    echo "verify-crawl: $*" >&2
    exit 1
}

while [ $# -gt 0 ]; do
    take_option "$@"
    shift "$taken"
done
check_options

hint="install them with scripts/install-deps.sh bench"
find_nginx
dnsmasq_bin=$(command -v dnsmasq || true)
[ -n "$dnsmasq_bin" ] || { [ -x /usr/sbin/dnsmasq ] && dnsmasq_bin=/usr/sbin/dnsmasq; } ||
    die "dnsmasq not found; $hint"
mailtrawl=$build/mailtrawl/mailtrawl
[ -x "$mailtrawl" ] || die "no $mailtrawl (pass --build)"
"$mailtrawl" --help 2>&1 | grep -q -- '--verify' || die "$mailtrawl has no --verify"

prepare_site
dns_pid=
stop_run() {
    if [ -n "$dns_pid" ] && kill -0 "$dns_pid" 2>/dev/null; then
        kill -TERM "$dns_pid" 2>/dev/null || true
        wait "$dns_pid" 2>/dev/null || true
    fi
}
make_work verify-crawl
port=$(free_port)
start_nginx

# The records: every domain of the site's addresses, most with an MX.
LC_ALL=C sed 's/.*@//' "$site/truth-addresses.txt" | tr 'A-Z' 'a-z' | LC_ALL=C sort -u |
    awk '{ n++; print "local=/" $0 "/" } # answered here: a name without records is missing
         n % 10 == 9 { next }
         n % 10 == 8 { print "host-record=" $0 ",127.0.0.3"; next }
         { print "mx-host=" $0 ",mail." $0 ",10" }' >"$work/records.conf"
domains=$(grep -c "^local=" "$work/records.conf")
dns_port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
user_option=()
[ "$(id -u)" = 0 ] && user_option=(--user="$(id -un)")
"$dnsmasq_bin" --no-daemon --port="$dns_port" --listen-address=127.0.0.1 --bind-interfaces \
    --no-resolv --no-hosts --conf-file=/dev/null --pid-file= "${user_option[@]}" \
    --conf-file="$work/records.conf" >"$work/dnsmasq.log" 2>&1 &
dns_pid=$!
sleep 0.5
kill -0 "$dns_pid" 2>/dev/null || die "dnsmasq did not start: $(cat "$work/dnsmasq.log")"
echo "site: $pages pages, $(wc -l <"$site/truth-addresses.txt") addresses over $domains domains"

run() { # run plain|verify OUT: prints the wall time in seconds
    local out=$2 begin end
    local cmd=("$mailtrawl" --crawl "$start" --depth 5 --slots 6 --timeout 10 --quiet
        --no-history --format csv --output "$out")
    [ "$1" = verify ] && cmd+=(--verify --dns-server "127.0.0.1:$dns_port")
    begin=$EPOCHREALTIME
    XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config "${cmd[@]}" 2>"$out.err" ||
        die "$1 run failed: $(cat "$out.err")"
    end=$EPOCHREALTIME
    awk -v a="$begin" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

run plain "$work/warm.csv" >/dev/null # warm-up: page cache, nginx
ratios=()
printf '%-6s %10s %10s %8s\n' pair plain_s verify_s ratio
for i in $(seq "$rounds"); do
    if [ $((i % 2)) = 1 ]; then
        p=$(run plain "$work/plain.csv")
        v=$(run verify "$work/verify.csv")
    else
        v=$(run verify "$work/verify.csv")
        p=$(run plain "$work/plain.csv")
    fi
    r=$(awk -v p="$p" -v v="$v" 'BEGIN { printf "%.3f", v / p }')
    ratios+=("$r")
    printf '%-6s %10s %10s %8s\n' "$i" "$p" "$v" "$r"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
echo "median ratio verify/plain: $median"
echo "verified addresses by mail_domain:"
tail -n +2 "$work/verify.csv" | awk -F, '{ n[$7]++ } END { for (k in n) print "  " k, n[k] }' | sort
[ "$(tail -n +2 "$work/plain.csv" | wc -l)" = "$(tail -n +2 "$work/verify.csv" | wc -l)" ] ||
    die "the two runs wrote different numbers of addresses"
