#!/usr/bin/env bash
# Peak memory of a crawl of large pages: a private nginx on 127.0.0.1 serves a start page that
# links to N pages of M MiB each (an address in each footer), each page on a port of its own
# (a site of its own, so that no per-host bound holds them back) and every answer sent at a
# bounded rate, so that all of them are in flight at once; mailtrawl crawls them with as many
# fetches at once as there are pages. Prints the wall time, the peak resident memory of
# mailtrawl (and of pagepull, which fetches the start page), and whether every footer address
# was found.
#
# usage: bench/large-pages.sh [--pages 30] [--mib 8] [--rate 4m] [--build DIR] [--keep]
#   --pages N   large pages linked from the start page (default 30, at most 64)
#   --mib M     size of each, in MiB (default 8)
#   --rate R    nginx's limit_rate for each answer (default 4m: an 8 MiB page takes 2 s)
#   --build DIR build folder holding mailtrawl/mailtrawl and pagepull (default $BUILD_DIR,
#               else build/ in the source tree); nothing is built here
#   --keep      keep the work folder
set -euo pipefail
export LC_NUMERIC=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${BUILD_DIR:-$(dirname "$here")/build}
pages=30
mib=8
rate=4m
keep=0
hint="scripts/install-deps.sh bench installs it"
# shellcheck source=bench/site.sh
. "$here/site.sh"

die() {
    echo "large-pages: $*" >&2
    exit 1
}

while [ $# -gt 0 ]; do
    case $1 in
    --pages) pages=${2:?}; shift 2 ;;
    --mib) mib=${2:?}; shift 2 ;;
    --rate) rate=${2:?}; shift 2 ;;
    --build) build=${2:?}; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) die "unknown argument: $1" ;;
    esac
done
case $pages in '' | *[!0-9]*) die "--pages must be a whole number" ;; esac
case $mib in '' | *[!0-9]*) die "--mib must be a whole number" ;; esac
[ "$pages" -ge 1 ] && [ "$pages" -le 64 ] || die "--pages must be 1 to 64"
mailtrawl=$build/mailtrawl/mailtrawl
[ -x "$mailtrawl" ] || die "no $mailtrawl; build it first"
[ -x /usr/bin/time ] || die "/usr/bin/time not found; $hint"
find_nginx
make_work large-pages
site=$work

# One port for the start page and one for each large page.
ports=$(for _ in $(seq 0 "$pages"); do free_port; done | sort -u | tr '\n' ' ')
[ "$(wc -w <<<"$ports")" -eq $((pages + 1)) ] || die "could not find $((pages + 1)) free ports"
read -r port others <<<"$ports"
mkdir -p "$work/www"
python3 - "$work/www" "$pages" "$mib" $others <<'PY'
import sys
root, pages, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
ports = sys.argv[4:]
filler = ("<p>" + "x" * 1017 + "</p>\n").encode()
links = "".join(f'<a href="http://127.0.0.1:{ports[i]}/p{i}.html">p{i}</a>\n' for i in range(pages))
open(f"{root}/index.html", "w").write(f'<html><meta charset="utf-8"><body>{links}</body></html>')
for i in range(pages):
    with open(f"{root}/p{i}.html", "wb") as f:
        f.write(b'<html><meta charset="utf-8"><body>\n')
        for _ in range(mib * 1024 - 1):
            f.write(filler)
        f.write(f"<footer>footer{i}@large.example.org</footer></body></html>\n".encode())
PY
nginx_http_extra="limit_rate $rate;"
nginx_server_extra=$(for p in $others; do printf 'listen 127.0.0.1:%s; ' "$p"; done)
start_nginx

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
/usr/bin/time -v -o "$work/time.txt" "$mailtrawl" --crawl "$start" --depth 2 --slots "$pages" \
    --per-site "$pages" --ignore-robots --no-history --timeout 50 -q -o "$work/found.txt" \
    2>"$work/stderr.txt" || die "mailtrawl failed: $(cat "$work/stderr.txt")"
found=$(grep -c '^footer[0-9]*@large.example.org$' "$work/found.txt" || true)
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
printf 'pages %d x %d MiB at %s each: wall %s, peak RSS %d MiB (the larger of mailtrawl and pagepull), footer addresses found %d of %d\n' \
    "$pages" "$mib" "$rate" "$wall" "$((rss / 1024))" "$found" "$pages"
