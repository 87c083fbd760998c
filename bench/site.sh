# shellcheck shell=bash disable=SC2154,SC2034
# The generated static site and the private nginx that serves it, shared by crawl-vs-peers.sh
# and window-vs-cli.sh so that both time crawls of the same pages on the same server.
# Sourced, not run: the caller defines die, and the functions read and set its variables.

usage() {
    sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'
}

# take_option ARGS...: takes the option at the front of ARGS that both scripts know into its
# variable and sets taken to the words it used; dies on any other.
take_option() {
    case $1 in
    --pages) pages=${2:?--pages needs a value}; taken=2 ;;
    --pages=*) pages=${1#*=}; taken=1 ;;
    --rounds) rounds=${2:?--rounds needs a value}; taken=2 ;;
    --rounds=*) rounds=${1#*=}; taken=1 ;;
    --build) build=${2:?--build needs a value}; taken=2 ;;
    --build=*) build=${1#*=}; taken=1 ;;
    --site) site=${2:?--site needs a value}; taken=2 ;;
    --site=*) site=${1#*=}; taken=1 ;;
    --keep) keep=1; taken=1 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; die "unknown argument: $1" ;;
    esac
}

# check_options: dies on a bad --pages or --rounds; the site's folder defaults by size.
check_options() {
    case $pages in '' | *[!0-9]*) die "--pages must be a whole number" ;; esac
    [ "$pages" -ge 100 ] || die "--pages must be 100 or more"
    case $rounds in '' | *[!0-9]* | 0) die "--rounds must be a positive number" ;; esac
    site=${site:-${TMPDIR:-/tmp}/trawl-site-${pages}p}
}

# find_nginx: sets nginx_bin, or dies with $hint.
find_nginx() {
    nginx_bin=$(command -v nginx || true)
    [ -n "$nginx_bin" ] || { [ -x /usr/sbin/nginx ] && nginx_bin=/usr/sbin/nginx; } ||
        die "nginx not found; $hint"
}

# prepare_site: the site of $pages pages in $site, reused when it is one of this size from
# this generator version ($here/gen-site.py), written otherwise.
prepare_site() {
    local gen=$here/gen-site.py version
    version=$(python3 "$gen" --version)
    if [ -f "$site/site.txt" ] && grep -qx "generator $version" "$site/site.txt" &&
        grep -qx "pages $pages" "$site/site.txt" && [ -f "$site/truth-pages.txt" ] &&
        [ -f "$site/truth-addresses.txt" ] && [ -f "$site/www/index.html" ]; then
        echo "reusing the site in $site"
    else
        if [ -e "$site" ] && [ ! -f "$site/site.txt" ] && [ -n "$(ls -A "$site")" ]; then
            die "$site holds something else than a generated site; pass --site or remove it"
        fi
        echo "writing a site of $pages pages to $site"
        mkdir -p "$site"
        python3 "$gen" "$site" --pages "$pages" >/dev/null
    fi
}

# free_port: prints a port of 127.0.0.1 that the kernel hands out.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# make_certificate: a self-signed certificate for 127.0.0.1 in $work/tls (cert.pem, key.pem);
# sets tls_cert and tls_key.
make_certificate() {
    mkdir -p "$work/tls"
    tls_cert=$work/tls/cert.pem
    tls_key=$work/tls/key.pem
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
        -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
        -keyout "$tls_key" -out "$tls_cert" >/dev/null 2>&1 || die "openssl could not make a certificate"
}

# start_nginx: serves $site/www on 127.0.0.1:$port from $work/nginx (config, log, temp) and
# waits until it answers; sets nginx_pid and start, the site's start page. With scheme=https
# it serves over TLS (HTTP/1.1 and HTTP/2) with make_certificate's certificate. nginx_http_extra
# and nginx_server_extra, when set, are lines added to the http and server blocks. Call it
# outside a subshell, so that stop_nginx can wait for the server.
start_nginx() {
    local user_line='' try listen="127.0.0.1:$port" tls_lines='' check=()
    scheme=${scheme:-http}
    if [ "$scheme" = https ]; then
        listen="$listen ssl http2"
        tls_lines="ssl_certificate $tls_cert; ssl_certificate_key $tls_key;"
        check=(--ca-certificate="$tls_cert")
    fi
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        die "something answers on 127.0.0.1:$port"
    fi
    mkdir -p "$work/nginx/temp"
    # A master running as root hands its workers to "nobody" unless told otherwise.
    [ "$(id -u)" = 0 ] && user_line="user $(id -un) $(id -gn);"
    cat >"$work/nginx/nginx.conf" <<EOF
$user_line
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
    types { text/html html; }
    default_type application/octet-stream;
    access_log off;
    server_tokens off;
    sendfile on;
    keepalive_requests 100000;
    client_body_temp_path $work/nginx/temp/body;
    proxy_temp_path $work/nginx/temp/proxy;
    fastcgi_temp_path $work/nginx/temp/fastcgi;
    uwsgi_temp_path $work/nginx/temp/uwsgi;
    scgi_temp_path $work/nginx/temp/scgi;
    ${nginx_http_extra:-}
    server {
        listen $listen;
        ${nginx_server_extra:-}
        $tls_lines
        root $site/www;
        index index.html;
    }
}
EOF
    "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" \
        >"$work/nginx/stdout" 2>&1 &
    nginx_pid=$!
    start=$scheme://127.0.0.1:$port/index.html
    for try in $(seq 50); do
        kill -0 "$nginx_pid" 2>/dev/null ||
            die "nginx did not start: $(cat "$work/nginx/error.log" "$work/nginx/stdout" 2>/dev/null)"
        wget -q -O /dev/null --tries=1 --timeout=1 "${check[@]}" "$start" 2>/dev/null && break
        [ "$try" -lt 50 ] || die "nginx does not answer on $start"
        sleep 0.1
    done
}

# make_work NAME: a fresh work folder in $work, removed on exit unless --keep, after stop_run
# (when the script defines one) and stop_nginx.
make_work() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    nginx_pid=
    trap cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if declare -F stop_run >/dev/null; then stop_run; fi
    stop_nginx
    if [ "$keep" = 1 ]; then
        echo "kept $work" >&2
    else
        rm -rf "$work"
    fi
    exit "$status"
}

# stop_nginx: stops the server of start_nginx, if it runs (TERM, then KILL after 5 s).
stop_nginx() {
    if [ -n "${nginx_pid:-}" ] && kill -0 "$nginx_pid" 2>/dev/null; then
        kill -TERM "$nginx_pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$nginx_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
}
