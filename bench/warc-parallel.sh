#!/bin/sh
# mailtrawl --scan over a set of web archives: one process after another, then one per core
# with GNU parallel, as a job runner spreads Common Crawl's files. The archives are the bench
# corpus's pages, a gzip member a record (as Common Crawl writes them), FILES files of SIZE_MB.
#
# usage: bench/warc-parallel.sh [--build DIR] [--files N] [--size-mb MB]
set -eu
build=build files=8 size=64
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --size-mb) size=$2; shift 2 ;;
    *) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done
command -v parallel >/dev/null || { echo "GNU parallel is missing: scripts/install-deps.sh bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
i=0
while [ "$i" -lt "$files" ]; do
    "$build/bench/gen_corpus" "$work/c$i" "$size" "$((20240611 + i))" >/dev/null
    python3 - "$work/c$i/pages" "$work/crawl-$i.warc.gz" "$i" <<'PY'
import gzip, os, sys
pages, out, n = sys.argv[1], sys.argv[2], sys.argv[3]
with open(out, "wb") as warc:
    for name in sorted(os.listdir(pages)):
        body = open(os.path.join(pages, name), "rb").read()
        answer = (b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n"
                  % len(body)) + body
        uri = ("http://site%s.example.org/%s" % (n, name)).encode()
        record = (b"WARC/1.0\r\nWARC-Type: response\r\nWARC-Target-URI: " + uri +
                  b"\r\nContent-Type: application/http; msgtype=response\r\n"
                  b"Content-Length: %d\r\n\r\n" % len(answer)) + answer + b"\r\n\r\n"
        warc.write(gzip.compress(record))
PY
    rm -rf "$work/c$i"
    i=$((i + 1))
done
bytes=$(cat "$work"/*.warc.gz | wc -c)
echo "$files archives, $((bytes / 1048576)) MiB gzipped, $((files * size)) MB of pages; $(nproc) cores"
start=$(date +%s.%N)
for f in "$work"/*.warc.gz; do "$build/mailtrawl/mailtrawl" --scan "$f" >"$f.txt" 2>/dev/null; done
mid=$(date +%s.%N)
parallel -j "$(nproc)" "$build/mailtrawl/mailtrawl --scan {} >{}.par 2>/dev/null" ::: "$work"/*.warc.gz
end=$(date +%s.%N)
cat "$work"/*.txt | sort -u >"$work/serial"
cat "$work"/*.par | sort -u >"$work/parallel"
cmp -s "$work/serial" "$work/parallel" || { echo "the two runs found different addresses" >&2; exit 1; }
awk -v a="$start" -v b="$mid" -v c="$end" -v mb="$((files * size))" -v n="$(wc -l <"$work/serial")" 'BEGIN {
    printf "one after another: %.1f s (%.0f MB/s of pages)\n", b - a, mb / (b - a)
    printf "GNU parallel:      %.1f s (%.0f MB/s of pages), %d addresses either way\n", c - b, mb / (c - b), n }'
