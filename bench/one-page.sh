#!/usr/bin/env bash
# Times a one-page crawl (`mailtrawl --crawl URL --depth 1`) from start to exit against curl's
# fetch of the same page, over HTTP and over HTTPS, with hyperfine, on a private nginx on
# 127.0.0.1 that serves one small page of addresses. `mailtrawl --version` is timed beside
# them, as the floor of starting the program at all.
#
# usage: bench/one-page.sh [--runs N] [--build DIR] [--keep]
#   --runs N     timed runs of each command (default 30, at least 20); 5 warm-up runs go first
#   --build DIR  build folder holding mailtrawl/mailtrawl and pagepull (default $BUILD_DIR,
#                else build/ in the source tree); nothing is built here
#   --keep       keep the work folder: nginx config and log, the certificate, hyperfine's JSON
#
# HTTPS uses a throwaway self-signed certificate for 127.0.0.1, given to curl with --cacert and
# to mailtrawl with --extra-ca. The table gives each command's mean and median and the ratios
# of mailtrawl's to curl's for the same scheme; on a machine that other work keeps busy the
# median is the steadier of the two.
set -euo pipefail
export LC_NUMERIC=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${BUILD_DIR:-$(dirname "$here")/build}
runs=30
keep=0
hint="install the bench packages with scripts/install-deps.sh bench"
# shellcheck source=bench/site.sh
. "$here/site.sh"

die() {
    echo "one-page: $*" >&2
    exit 1
}

while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=${2:?--runs needs a value}; shift 2 ;;
    --runs=*) runs=${1#*=}; shift ;;
    --build) build=${2:?--build needs a value}; shift 2 ;;
    --build=*) build=${1#*=}; shift ;;
    --keep) keep=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; die "unknown argument: $1" ;;
    esac
done
case $runs in '' | *[!0-9]*) die "--runs must be a whole number" ;; esac
[ "$runs" -ge 20 ] || die "--runs must be 20 or more"

mailtrawl=$build/mailtrawl/mailtrawl
[ -x "$mailtrawl" ] || die "no $mailtrawl; build the mailtrawl and pagepull targets first"
command -v hyperfine >/dev/null || die "hyperfine not found; $hint"
command -v curl >/dev/null || die "curl not found"
find_nginx

make_work one-page
site=$work/site
mkdir -p "$site/www"
{
    echo '<!DOCTYPE html><html><head><meta charset="utf-8"><title>One page</title></head><body>'
    for i in $(seq 20); do
        echo "<p>Write to <a href=\"mailto:person$i@example.org\">person$i@example.org</a>"
        echo " or see <a href=\"/page$i.html\">page $i</a>.</p>"
    done
    echo '</body></html>'
} >"$site/www/index.html"
make_certificate
# The crawl keeps its search history, as it does by default, in a data folder of its own.
mkdir -p "$work/data"
export XDG_DATA_HOME=$work/data

# run_scheme SCHEME: serves the page over SCHEME and times curl and mailtrawl on it; appends
# "scheme curl_mean mailtrawl_mean" to $work/means.
run_scheme() {
    scheme=$1
    port=$(free_port)
    start_nginx
    local curl_cmd="curl -s -o /dev/null $start"
    local trawl_cmd="$mailtrawl --crawl $start --depth 1 -q -o /dev/null"
    if [ "$scheme" = https ]; then
        curl_cmd="curl -s -o /dev/null --cacert $tls_cert $start"
        trawl_cmd="$trawl_cmd --extra-ca $tls_cert"
    fi
    # A failing command would time its error path, not a crawl.
    $curl_cmd || die "curl could not fetch $start"
    $trawl_cmd || die "mailtrawl could not crawl $start"
    hyperfine -N --warmup 5 --runs "$runs" --style basic \
        --export-json "$work/$scheme.json" \
        -n "curl $scheme" "$curl_cmd" -n "mailtrawl $scheme" "$trawl_cmd"
    python3 - "$work/$scheme.json" "$scheme" >>"$work/means" <<'EOF'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
print(sys.argv[2], *(r[key] for r in results for key in ("mean", "stddev", "median")))
EOF
    stop_nginx
    nginx_pid=
}

: >"$work/means"
run_scheme http
run_scheme https
hyperfine -N --warmup 5 --runs "$runs" --style basic --export-json "$work/version.json" \
    -n "mailtrawl --version" "$mailtrawl --version"

echo
python3 - "$work/means" "$work/version.json" <<'EOF'
import json, sys
print(f"{'scheme':<8}{'curl mean':>16}{'median':>8}{'mailtrawl mean':>18}{'median':>8}"
      f"{'ratio':>7}{'of medians':>12}")
for line in open(sys.argv[1]):
    scheme, *values = line.split()
    curl, curl_sd, curl_med, trawl, trawl_sd, trawl_med = (float(v) * 1000 for v in values)
    print(f"{scheme:<8}{curl:>9.1f} ± {curl_sd:<4.1f}{curl_med:>8.1f}{trawl:>11.1f} ± {trawl_sd:<4.1f}"
          f"{trawl_med:>8.1f}{trawl / curl:>7.2f}{trawl_med / curl_med:>12.2f}")
version = json.load(open(sys.argv[2]))["results"][0]
print(f"mailtrawl --version: {version['mean'] * 1000:.1f} ± {version['stddev'] * 1000:.1f} ms")
EOF
