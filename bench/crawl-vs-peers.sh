#!/usr/bin/env bash
# Times `mailtrawl --crawl` against `wget --recursive` and `httrack` on a generated static site
# of Chinese pages (bench/gen-site.py) served by a private nginx on 127.0.0.1, in paired rounds
# whose order alternates, and checks the pages and addresses each found against the site's own
# ground truth.
#
# usage: bench/crawl-vs-peers.sh [--https] [--pages N] [--rounds N] [--build DIR] [--site DIR]
#                                [--baseline DIR] [--keep]
#   --https      serve the site over TLS (a fresh self-signed certificate for 127.0.0.1 that
#                each tool is told to trust: SSL_CERT_FILE for mailtrawl, --ca-certificate for
#                wget; httrack is left out, as it does not finish over TLS in minutes); nginx
#                offers HTTP/2 beside 1.1
#   --pages N    pages in the site (default 5000; about 2% of them lie beyond the crawl's reach)
#   --rounds N   timed rounds (default 3)
#   --build DIR  build folder holding mailtrawl/mailtrawl (default $BUILD_DIR, else build/ in
#                the source tree); nothing is built here. Without a mailtrawl that knows
#                --crawl and --visited, only the peers are timed
#   --site DIR   where the site lives; reused when it holds one of N pages from this generator
#                (default ${TMPDIR:-/tmp}/trawl-site-<N>p)
#   --baseline DIR  also time the mailtrawl of another build folder (say, one of the commit
#                before a change) in the same rounds, as the tool "baseline", and give the
#                paired ratios mailtrawl / baseline: whether a change made crawls slower
#   --keep       keep the work folder: nginx config and log, each tool's output of its last run
#
# The same pages for all three. Each fetches the start page and the pages up to 4 links away:
#   mailtrawl --depth 5   the start page is depth 0, links are queued while depth < 5 - 1,
#                         so pages of depths 0 to 4 are fetched
#   wget --level=4        wget counts the start page as level 0 and follows 4 levels of links
#   httrack -r5           httrack counts the start page as level 1, so level 5 is 4 links away
# gen-site.py lists exactly those pages in truth-pages.txt (it checks each page's distance from
# the start), and puts about 2% of the pages 5 or 6 links away, where none of the tools should
# go. The site has no off-site links, so nobody's host rules come into play.
#
# Pages found: mailtrawl's --visited rows; for wget and httrack the files they saved.
# Addresses found: mailtrawl's --output. wget and httrack only download, so their column is
# what a byte-level `LC_ALL=C grep -ohE '<address regex>'` finds in the pages they saved: in
# GBK pages the second byte of a character can read as a letter and join the address, so that
# grep reports an address that is not there and misses the one that is.
#
# Connections: wget uses one, httrack -c6 and mailtrawl --slots 6 use six. wget and httrack
# save every page to disk, as they do; mailtrawl keeps only the addresses and the visited list.
#
# Time is wall time of the whole command (bash's clock); cpu is user + system time of the tool
# and the children it waited for, which shows the work done whatever else the machine is
# running (the wall times of a busy machine scatter). Peak RSS is what /usr/bin/time -v
# reports as "Maximum resident set size": the largest single process among the tool and the
# children it waited for, not their sum. For mailtrawl that is mailtrawl itself or its fetch
# server pagepull, whichever is larger; the untimed warm-up run samples /proc to give each
# process's own peak (VmHWM) as well.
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
slots=6

die() {
    echo "crawl-vs-peers: $*" >&2
    exit 1
}

scheme=http
baseline=
while [ $# -gt 0 ]; do
    if [ "$1" = --https ]; then
        scheme=https
        shift
        continue
    fi
    if [ "$1" = --baseline ]; then
        baseline=${2:?--baseline needs a value}
        shift 2
        continue
    fi
    take_option "$@"
    shift "$taken"
done
check_options

# The peers, the server and the timer.
hint="install them with scripts/install-deps.sh bench"
find_nginx
for tool in wget httrack python3 openssl; do
    command -v "$tool" >/dev/null || die "$tool not found; $hint"
done
[ -x /usr/bin/time ] || die "/usr/bin/time not found (package time); $hint"

mailtrawl=$build/mailtrawl/mailtrawl
have_mailtrawl=0
if [ -x "$mailtrawl" ]; then
    help=$("$mailtrawl" --help 2>&1 || true)
    if grep -q -- '--crawl' <<<"$help" && grep -q -- '--visited' <<<"$help"; then
        have_mailtrawl=1
    else
        echo "note: $mailtrawl has no --crawl/--visited yet; timing wget and httrack only" >&2
    fi
else
    echo "note: no $mailtrawl (pass --build); timing wget and httrack only" >&2
fi
if [ -n "$baseline" ]; then
    baseline_bin=$baseline/mailtrawl/mailtrawl
    [ -x "$baseline_bin" ] || die "no $baseline_bin"
    [ $have_mailtrawl = 1 ] || die "--baseline needs a mailtrawl to compare with"
fi

# The site: reused when it is one of this size from this generator version, written otherwise.
prepare_site
fact() { awk -v k="$1" '$1 == k { print $2 }' "$site/site.txt"; }
on_disk=$(find "$site/www" -type f -name '*.html' | wc -l)
[ "$on_disk" = "$(fact pages)" ] || die "$site/www holds $on_disk pages, site.txt says $(fact pages); remove $site"
truth_pages=$(wc -l <"$site/truth-pages.txt")
truth_addresses=$(wc -l <"$site/truth-addresses.txt")

tool_pid=
# The tool a run left behind, stopped before the server it talks to.
stop_run() {
    if [ -n "$tool_pid" ] && kill -0 "$tool_pid" 2>/dev/null; then
        kill_tree "$tool_pid" TERM
        for _ in $(seq 30); do
            kill -0 "$tool_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill_tree "$tool_pid" KILL
        wait "$tool_pid" 2>/dev/null || true
    fi
}
make_work crawl-vs-peers

# A free port on 127.0.0.1: one the kernel hands out, checked again before nginx takes it.
port=$(free_port)
if command -v ss >/dev/null && [ -n "$(ss -Hltn "sport = :$port" 2>/dev/null)" ]; then
    die "port $port is taken"
fi
if [ "$scheme" = https ]; then make_certificate; fi
start_nginx

# The commands, each writing into the folder $out.
cmd_for() {
    local out=$1
    case $2 in
    mailtrawl | baseline)
        local bin=$mailtrawl
        [ "$2" = baseline ] && bin=$baseline_bin
        # A data folder of the run's own: no run reads the search history another wrote
        # (an earlier build cannot read a later one's, and then writes none at all).
        mkdir -p "$out/data"
        cmd=(env XDG_DATA_HOME="$out/data" XDG_CONFIG_HOME="$out/data" "$bin" --crawl "$start"
            --depth 5 --slots "$slots" --timeout 10
            --output "$out/addresses.txt" --visited "$out/visited.txt")
        if [ "$scheme" = https ]; then cmd=(env SSL_CERT_FILE="$tls_cert" "${cmd[@]}"); fi ;;
    wget)
        # One connection. The start page is the site's root, so --no-parent would change
        # nothing; wget stays on the start host by default.
        cmd=(wget --recursive --level=4 --no-verbose -e robots=off --no-host-directories
            --directory-prefix="$out/tree" "$start")
        if [ "$scheme" = https ]; then
            cmd=("${cmd[@]:0:${#cmd[@]}-1}" --ca-certificate="$tls_cert" "$start")
        fi ;;
    httrack)
        # -%c0 -A0 lift the caps on connections per second and bytes per second, which
        # otherwise hold httrack to about one page a second here; -%! lets it pass its
        # built-in limits. It stays on the start host by default (external depth 0).
        cmd=(httrack "$start" -O "$out/tree" -r5 -c"$slots" -%c0 -A0 -%! -s0 -q) ;;
    esac
}

# What one run found: "<pages in truth> <other pages> <addresses in truth> <other addresses>
# <depth digits that differ from the page's distance>", from the output in $out.
regex='[A-Za-z0-9._-]+@[A-Za-z0-9.-]+\.[A-Za-z]+'
count_found() {
    local out=$1 tool=$2 mismatched=-
    case $tool in
    mailtrawl | baseline)
        [ -f "$out/visited.txt" ] || : >"$out/visited.txt"
        [ -f "$out/addresses.txt" ] || : >"$out/addresses.txt"
        # Rows: URLs one a line; builds before typed rows wrote each URL but the start URL
        # followed by its one-digit depth. A row that is a page of the site is taken whole
        # (depth "-"); otherwise its last digit is its depth.
        awk '{ print $2 }' "$site/truth-pages.txt" | LC_ALL=C sort >"$work/truth-paths.txt"
        tr -d '\r' <"$out/visited.txt" |
            awk -v start="$start" -v prefix="$scheme://127.0.0.1:$port" '
                NR == FNR { page[$0] = 1; next }
                $0 == "" { next }
                { row = $0; if (index(row, prefix "/") == 1) row = substr(row, length(prefix) + 1) }
                $0 == start || (row in page) || row !~ /[0-9]$/ { print row, ($0 == start ? 0 : "-"); next }
                { print substr(row, 1, length(row) - 1), substr(row, length(row)) }' \
                "$work/truth-paths.txt" - | LC_ALL=C sort -k1,1 >"$out/pages-depth.txt"
        cut -d' ' -f1 "$out/pages-depth.txt" | LC_ALL=C sort -u >"$out/pages.txt"
        tr -d '\r' <"$out/addresses.txt" | LC_ALL=C sort -u >"$out/found-addresses.txt"
        mismatched=$(awk 'NR == FNR { level[$2] = $1; next }
                          ($1 in level) && $2 != "-" && level[$1] != $2 { n++ }
                          END { print n + 0 }' \
            "$site/truth-pages.txt" "$out/pages-depth.txt")
        ;;
    wget | httrack)
        local tree=$out/tree
        # httrack keeps the site in a folder named after host and port, beside its own files.
        [ "$tool" = httrack ] && tree=$out/tree/127.0.0.1_$port
        if [ -d "$tree" ]; then
            find "$tree" -type f -printf '/%P\n' | LC_ALL=C sort -u >"$out/pages.txt"
            LC_ALL=C grep -ohE "$regex" -r "$tree" | LC_ALL=C sort -u >"$out/found-addresses.txt" || true
        else
            : >"$out/pages.txt"
            : >"$out/found-addresses.txt"
        fi
        ;;
    esac
    awk '{ print $2 }' "$site/truth-pages.txt" | LC_ALL=C sort >"$work/truth-paths.txt"
    printf '%s %s %s %s %s\n' \
        "$(LC_ALL=C comm -12 "$out/pages.txt" "$work/truth-paths.txt" | wc -l)" \
        "$(LC_ALL=C comm -23 "$out/pages.txt" "$work/truth-paths.txt" | wc -l)" \
        "$(LC_ALL=C comm -12 "$out/found-addresses.txt" "$site/truth-addresses.txt" | wc -l)" \
        "$(LC_ALL=C comm -23 "$out/found-addresses.txt" "$site/truth-addresses.txt" | wc -l)" \
        "$mismatched"
}

# Peak VmHWM of each process below $1, by name, until $1 ends; written to $2.
sample_memory() {
    local root=$1 file=$2 p t kids line name hwm
    declare -A peak=()
    local -a queue
    while kill -0 "$root" 2>/dev/null; do
        queue=("$root")
        while [ ${#queue[@]} -gt 0 ]; do
            p=${queue[0]}
            queue=("${queue[@]:1}")
            for t in /proc/"$p"/task/*; do
                [ -r "$t/children" ] || continue
                read -r -a kids <"$t/children" 2>/dev/null || true
                queue+=("${kids[@]}")
            done
            [ "$p" = "$root" ] && continue
            name=
            hwm=
            # The process may end between the listing and the reading: no word of it then.
            {
                while read -r line; do
                    case $line in
                    Name:*) name=${line#Name:} ;;
                    VmHWM:*) hwm=${line#VmHWM:} ;;
                    esac
                done <"/proc/$p/status"
            } 2>/dev/null || true
            name=${name//[[:space:]]/}
            hwm=${hwm//[^0-9]/}
            if [ -z "$name" ] || [ -z "$hwm" ]; then continue; fi
            [ "${peak[$name]:-0}" -ge "$hwm" ] || peak[$name]=$hwm
        done
        sleep 0.02
    done
    for name in "${!peak[@]}"; do
        echo "$name ${peak[$name]}"
    done >"$file"
}

# Sends signal $2 to $1 and everything below it, deepest first.
kill_tree() {
    local p=$1 signal=$2 t kids k
    for t in /proc/"$p"/task/*; do
        [ -r "$t/children" ] || continue
        read -r -a kids <"$t/children" 2>/dev/null || continue
        for k in "${kids[@]}"; do kill_tree "$k" "$signal"; done
    done
    kill "-$signal" "$p" 2>/dev/null || true
}

# One run of a tool into a fresh folder; sets run_wall (s), run_cpu (user + system s, the tool
# and the children it waited for), run_rss (KB) and run_status.
# The tool runs in the background so that memory can be sampled and the cleanup can stop it
# (a background command of a script ignores Ctrl-C).
run_once() {
    local tool=$1 sample=$2 out=$work/run/$1 t0 t1
    rm -rf "$out"
    mkdir -p "$out"
    sync # other tools' saved pages are not written back on this one's time
    cmd_for "$out" "$tool"
    run_status=0
    t0=$EPOCHREALTIME
    /usr/bin/time -v -o "$out/time.txt" "${cmd[@]}" >"$out/stdout" 2>"$out/stderr" </dev/null &
    tool_pid=$!
    if [ "$sample" = 1 ]; then sample_memory "$tool_pid" "$out/memory.txt"; fi
    wait "$tool_pid" || run_status=$?
    t1=$EPOCHREALTIME
    tool_pid=
    run_wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    run_rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$out/time.txt" 2>/dev/null)
    run_rss=${run_rss:-0}
    run_cpu=$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.2f", s }' \
        "$out/time.txt" 2>/dev/null)
}

tools=(wget httrack)
[ $have_mailtrawl = 1 ] && tools=(mailtrawl wget httrack)
# httrack does not finish a crawl of this site over TLS in minutes; the TLS run compares wget.
if [ "$scheme" = https ]; then
    tools=(wget)
    [ $have_mailtrawl = 1 ] && tools=(mailtrawl wget)
fi
[ -n "$baseline" ] && tools=(mailtrawl baseline "${tools[@]:1}")

echo
echo "site: $(fact pages) pages, $(fact bytes) bytes ($(fact utf8_pages) UTF-8, $(fact gbk_pages) GBK," \
    "$(fact undeclared_pages) without a declared charset), $(fact folders) folders, $(fact links) links"
echo "truth: $truth_pages pages within 4 links of $start, $truth_addresses addresses on them"
echo "server: nginx $("$nginx_bin" -v 2>&1 | sed 's/.*nginx\///'), one worker, $scheme://127.0.0.1:$port"
echo "commands (output folders shown as OUT):"
for tool in "${tools[@]}"; do
    cmd_for OUT "$tool"
    printf '  %-9s %s\n' "$tool" "$(printf '%q ' "${cmd[@]}" | sed "s#$mailtrawl#mailtrawl#")"
done
echo "cores: $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg); rounds: $rounds," \
    "order alternating, after one untimed warm-up run each"
echo

# results.txt: "<round> <tool> <wall s> <cpu s> <rss KB> <exit> <found...>" per run; round 0
# is the warm-up.
: >"$work/results.txt"
record() {
    local round=$1 tool=$2 found
    run_once "$tool" "$([ "$round" = 0 ] && echo 1 || echo 0)"
    found=$(count_found "$work/run/$tool" "$tool")
    echo "$round $tool $run_wall $run_cpu $run_rss $run_status $found" >>"$work/results.txt"
    if [ "$round" = 0 ] && [ -f "$work/run/$tool/memory.txt" ]; then
        cp "$work/run/$tool/memory.txt" "$work/memory-$tool.txt"
    fi
    [ "$run_status" = 0 ] || echo "  note: $tool exited with status $run_status in round" \
        "$round ($(tail -n 1 "$work/run/$tool/stderr"))" >&2
}
for tool in "${tools[@]}"; do
    record 0 "$tool"
done
echo "warm-up: $(awk '$1 == 0 { printf "%s %.2fs  ", $2, $3 }' "$work/results.txt")"
for ((r = 1; r <= rounds; r++)); do
    order=("${tools[@]}")
    if ((r % 2 == 0)); then
        order=()
        for ((i = ${#tools[@]} - 1; i >= 0; i--)); do order+=("${tools[$i]}"); done
    fi
    for tool in "${order[@]}"; do
        record "$r" "$tool"
    done
    echo "round $r/$rounds: $(awk -v r=$r '$1 == r { printf "%s %.2fs  ", $2, $3 }' "$work/results.txt")"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Columns of results.txt (round and tool are 1 and 2; 6 is the exit status).
C_WALL=3 C_CPU=4 C_RSS=5 C_PAGES=7 C_XPAGES=8 C_ADDRS=9 C_XADDRS=10 C_DEPTH=11
col() { # tool column [first round]: the column over the tool's runs, one a line
    awk -v t="$1" -v c="$2" -v r="${3:-1}" '$1 >= r && $2 == t { print $c }' "$work/results.txt"
}
median() { # of the numbers on stdin
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
found() { # tool column extra-column total: "least-most/total +most-extra" over all runs
    local range extra
    range=$(col "$1" "$2" 0 | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 }
                                            END { print (lo == hi) ? lo : lo "-" hi }')
    extra=$(col "$1" "$3" 0 | sort -g | tail -n 1)
    printf '%s/%s%s' "$range" "$4" "$([ "${extra:-0}" = 0 ] || echo " +$extra")"
}
ratios() { # peer column: "<round> <mailtrawl / peer>" per timed round
    awk -v p="$1" -v c="$2" '$1 > 0 && $2 == "mailtrawl" { m[$1] = $c } $1 > 0 && $2 == p { q[$1] = $c }
        END { for (r in m) if (q[r] > 0) printf "%d %.3f\n", r, m[r] / q[r] }' "$work/results.txt" |
        sort -n
}

echo
echo "pages/s = truth pages / median wall time; cpu = user + system s, median; RSS in MB (2^20"
echo "bytes), median; found columns over all $((rounds + 1)) runs (a range when they differ);"
echo "+N = found but not in the truth"
printf '%-10s %8s %7s %7s %8s %6s %7s %14s %18s\n' tool median_s min_s max_s pages/s cpu_s \
    rss_MB pages/truth addresses/truth
for tool in "${tools[@]}"; do
    median=$(col "$tool" $C_WALL | median)
    printf '%-10s %8.3f %7.3f %7.3f %8.0f %6.2f %7.1f %14s %18s\n' "$tool" "$median" \
        "$(col "$tool" $C_WALL | sort -g | head -n 1)" "$(col "$tool" $C_WALL | sort -g | tail -n 1)" \
        "$(awk -v n="$truth_pages" -v s="$median" 'BEGIN { print (s > 0) ? n / s : 0 }')" \
        "$(col "$tool" $C_CPU | median)" "$(col "$tool" $C_RSS | median | awk '{ print $1 / 1024 }')" \
        "$(found "$tool" $C_PAGES $C_XPAGES "$truth_pages")" \
        "$(found "$tool" $C_ADDRS $C_XADDRS "$truth_addresses")"
done

if [ $have_mailtrawl = 1 ]; then
    echo
    echo "paired ratios, mailtrawl / peer, per round:"
    for peer in "${tools[@]:1}"; do
        printf '  wall, /%-8s %s  median %s  worst %s\n' "$peer" \
            "$(ratios "$peer" $C_WALL | awk '{ printf "r%d %.3f  ", $1, $2 }')" \
            "$(ratios "$peer" $C_WALL | cut -d' ' -f2 | median)" \
            "$(ratios "$peer" $C_WALL | cut -d' ' -f2 | sort -g | tail -n 1)"
    done
    for peer in "${tools[@]:1}"; do
        printf '  cpu,  /%-8s median %s\n' "$peer" "$(ratios "$peer" $C_CPU | cut -d' ' -f2 | median)"
    done
    if [ -f "$work/memory-mailtrawl.txt" ]; then
        echo "peak RSS by process in the warm-up run (VmHWM sampled every 20 ms, MB):" \
            "$(sort "$work/memory-mailtrawl.txt" | awk '{ printf "%s %.1f  ", $1, $2 / 1024 }')"
    fi
    echo "mailtrawl visited rows whose depth digit differs from the page's distance, most in a run:" \
        "$(col mailtrawl $C_DEPTH 0 | sort -g | tail -n 1)"

    echo
    # The requirement: every page and address, at most half of wget's time in each pair, and
    # less than httrack's.
    verdict() { if [ "$1" -eq 0 ]; then echo "yes"; else echo "NO"; fi; }
    bad_pages=$(col mailtrawl $C_PAGES 0 | grep -cvx "$truth_pages" || true)
    bad_pages=$((bad_pages + $(col mailtrawl $C_XPAGES 0 | grep -cvx 0 || true)))
    bad_addresses=$(col mailtrawl $C_ADDRS 0 | grep -cvx "$truth_addresses" || true)
    bad_addresses=$((bad_addresses + $(col mailtrawl $C_XADDRS 0 | grep -cvx 0 || true)))
    slow_wget=$(ratios wget $C_WALL | awk '$2 > 0.5' | wc -l)
    slow_wget_third=$(ratios wget $C_WALL | awk '$2 > 1 / 3' | wc -l)
    slow_httrack=$(ratios httrack $C_WALL | awk '$2 >= 1' | wc -l)
    echo "mailtrawl found every page within reach and none beyond, in every run: $(verdict "$bad_pages")"
    echo "mailtrawl found every address and nothing else, in every run:         $(verdict "$bad_addresses")"
    echo "mailtrawl took at most half of wget's time, in every round:           $(verdict "$slow_wget")"
    echo "mailtrawl took at most a third of wget's time, in every round:        $(verdict "$slow_wget_third")"
    if [ "$scheme" = http ]; then
        echo "mailtrawl took less than httrack's time, in every round:              $(verdict "$slow_httrack")"
    fi
    if [ -n "$baseline" ]; then
        # Wall and cpu ratios each scatter on a busy machine; their medians over the rounds
        # tell a change that costs time from noise.
        slower=$(ratios baseline $C_WALL | cut -d' ' -f2 | median | awk '{ print ($1 > 1) }')
        slower_cpu=$(ratios baseline $C_CPU | cut -d' ' -f2 | median | awk '{ print ($1 > 1) }')
        echo "mailtrawl took no more wall time than the baseline, median of rounds: $(verdict "$slower")"
        echo "mailtrawl took no more cpu time than the baseline, median of rounds:  $(verdict "$slower_cpu")"
    fi
    echo "mailtrawl: $(tail -n 1 "$work/run/mailtrawl/stderr")"
fi
