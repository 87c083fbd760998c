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
    -h | --help) sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument: $1" ;;
    esac
done
case $pages in '' | *[!0-9]*) die "--pages must be a whole number" ;; esac
case $mib in '' | *[!0-9]*) die "--mib must be a whole number" ;; esac
[ "$pages" -ge 1 ] && [ "$pages" -le 64 ] || die "--pages must be 1 to 64"
mailtrawl=$build/mailtrawl/mailtrawl
[ -x "$mailtrawl" ] || die "no $mailtrawl; build it first"
[ -x /usr/bin/time ] || die "/usr/bin/time not found; $hint"

nginx_bin=$(command -v nginx || true)
[ -n "$nginx_bin" ] || { [ -x /usr/sbin/nginx ] && nginx_bin=/usr/sbin/nginx; } || die "nginx not found; $hint"

work=$(mktemp -d "${TMPDIR:-/tmp}/large-pages.XXXXXX")
nginx_pid=
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if [ -n "$nginx_pid" ] && kill -0 "$nginx_pid" 2>/dev/null; then
        kill -TERM "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
    if [ "$keep" = 1 ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$work/www" "$work/nginx/temp"
ports=$(python3 - "$pages" <<'PY'
import socket, sys
held = []
for _ in range(int(sys.argv[1]) + 1):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
PY
)
read -r port _ <<<"$ports"
python3 - "$work/www" "$pages" "$mib" $ports <<'PY'
import sys
root, pages, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
ports = sys.argv[5:]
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

listens=$(for p in $ports; do printf 'listen 127.0.0.1:%s; ' "$p"; done)
user_line=''
[ "$(id -u)" = 0 ] && user_line="user $(id -un) $(id -gn);"
cat >"$work/nginx/nginx.conf" <<CONF
$user_line
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
    types { text/html html; }
    access_log off;
    sendfile on;
    limit_rate $rate;
    client_body_temp_path $work/nginx/temp/body;
    proxy_temp_path $work/nginx/temp/proxy;
    fastcgi_temp_path $work/nginx/temp/fastcgi;
    uwsgi_temp_path $work/nginx/temp/uwsgi;
    scgi_temp_path $work/nginx/temp/scgi;
    server { $listens root $work/www; }
}
CONF
"$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" >/dev/null 2>&1 &
nginx_pid=$!
start=http://127.0.0.1:$port/index.html
for try in $(seq 50); do
    python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1], timeout=1)" "$start" 2>/dev/null && break
    [ "$try" -lt 50 ] || die "nginx does not answer on $start"
    sleep 0.1
done

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
/usr/bin/time -v -o "$work/time.txt" "$mailtrawl" --crawl "$start" --depth 2 --slots "$pages" \
    --per-site "$pages" --ignore-robots --no-history --timeout 50 -q -o "$work/found.txt" \
    2>"$work/stderr.txt" || die "mailtrawl failed: $(cat "$work/stderr.txt")"
found=$(grep -c '^footer[0-9]*@large.example.org$' "$work/found.txt" || true)
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
printf 'pages %d x %d MiB at %s each: wall %s, peak RSS %d MiB (the larger of mailtrawl and pagepull), footer addresses found %d of %d\n' \
    "$pages" "$mib" "$rate" "$wall" "$((rss / 1024))" "$found" "$pages"
