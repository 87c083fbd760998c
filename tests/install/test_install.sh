#!/bin/sh
# Installs a build into a staging folder (DESTDIR) and checks the result as a desktop would
# see it: the files in place, the launcher, metainfo and man page valid, and the installed
# mailtrawl crawling through the installed pagepull, also after its prefix has been moved.
# Usage: test_install.sh BUILD_DIR CONFIGURED_PAGEPULL_DIR APP_ID
set -eu
build=$1
configured_pagepull_dir=$2
app=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in "${CMAKE:-cmake}" desktop-file-validate appstreamcli groff man python3 timeout; do
    command -v "$tool" >/dev/null 2>&1 ||
        fail "$tool is missing (scripts/install-deps.sh test installs it)"
done

tmp=$(mktemp -d)
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

stage=$tmp/stage
DESTDIR=$stage "${CMAKE:-cmake}" --install "$build" --prefix /usr >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
root=$stage/usr

# Every installed file where a desktop and man look for it.
for file in \
    bin/mailtrawl \
    libexec/trawlmark/pagepull \
    share/applications/$app.desktop \
    share/metainfo/$app.metainfo.xml \
    share/icons/hicolor/scalable/apps/$app.svg \
    share/man/man1/mailtrawl.1 \
    share/trawlmark/help/index.html \
    share/trawlmark/help/index.en.html; do
    [ -f "$root/$file" ] || fail "$file was not installed"
done
[ -x "$root/bin/mailtrawl" ] || fail "bin/mailtrawl is not executable"
[ -x "$root/libexec/trawlmark/pagepull" ] || fail "pagepull is not executable"
# Else the crawl below would prove nothing about the lookup of the installed pagepull.
[ ! -e "$root/bin/pagepull" ] || fail "pagepull was installed beside mailtrawl"

desktop-file-validate "$root/share/applications/$app.desktop" >"$tmp/desktop.log" 2>&1 ||
    { cat "$tmp/desktop.log" >&2; fail "desktop-file-validate"; }
grep -q "^Icon=$app\$" "$root/share/applications/$app.desktop" || fail "launcher names another icon"
# One ID throughout, and one of ours.
case $app in *.example.* | example.* | *.example) fail "the application ID $app is a placeholder" ;; esac
grep -q "<id>$app</id>" "$root/share/metainfo/$app.metainfo.xml" || fail "metainfo names another ID"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" \
    "$root/share/metainfo/$app.metainfo.xml" || fail "metainfo launches another desktop file"

appstreamcli validate --no-net "$root/share/metainfo/$app.metainfo.xml" >"$tmp/appstream.log" 2>&1 ||
    { cat "$tmp/appstream.log" >&2; fail "appstreamcli validate"; }
if grep -E '^(E|W):' "$tmp/appstream.log" >&2; then
    fail "appstreamcli reports errors or warnings"
fi
grep -q '@[A-Z_][A-Z_]*@' "$root/share/metainfo/$app.metainfo.xml" "$root/share/man/man1/mailtrawl.1" &&
    fail "a configured file still holds an @VARIABLE@"

python3 -c 'import sys, xml.etree.ElementTree as t; t.parse(sys.argv[1])' \
    "$root/share/icons/hicolor/scalable/apps/$app.svg" || fail "the icon is not well-formed XML"

# The man page renders without a warning and names every option of --help.
man_page=$root/share/man/man1/mailtrawl.1
groff -man -Tutf8 -ww -z "$man_page" >"$tmp/groff.log" 2>&1
[ ! -s "$tmp/groff.log" ] || { cat "$tmp/groff.log" >&2; fail "groff warns about the man page"; }
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_page" >"$tmp/man.txt" 2>"$tmp/man.log" || fail "man -l"
[ ! -s "$tmp/man.log" ] || { cat "$tmp/man.log" >&2; fail "man -l warns about the man page"; }
grep -q "EXIT STATUS" "$tmp/man.txt" || fail "man -l rendered no EXIT STATUS section"
"$root/bin/mailtrawl" --help >"$tmp/help.txt" || fail "mailtrawl --help"
options=$(grep -oE -- '--[a-z][a-z-]*' "$tmp/help.txt" | sort -u)
[ -n "$options" ] || fail "no options in mailtrawl --help"
manuals="$root/share/trawlmark/help/index.html $root/share/trawlmark/help/index.en.html"
for option in $options; do
    grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" "$man_page" ||
        fail "the man page does not describe $option"
    for manual in $manuals; do
        grep -qF -- "$option" "$manual" || fail "$(basename "$manual") does not describe $option"
    done
done

# The manuals stand alone: no scripts, nothing fetched from elsewhere.
for manual in $manuals; do
    if grep -nEi '<script|<link|<iframe|<img|src=|@import|url\(' "$manual" >&2; then
        fail "$(basename "$manual") loads outside resources or scripts"
    fi
done

# A one-page site on 127.0.0.1, on a port the system picks.
mkdir "$tmp/site"
printf '<html><body><p>Write to trawl.install@example.com</p></body></html>\n' \
    >"$tmp/site/index.html"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$tmp/site" \
    >"$tmp/server.log" 2>&1 &
server_pid=$!
port=
tries=0
while [ -z "$port" ] && [ $tries -lt 100 ]; do
    port=$(sed -n 's/.* port \([0-9][0-9]*\) .*/\1/p' "$tmp/server.log" | head -n 1)
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$tmp/server.log" >&2; fail "http.server ended"; }
    tries=$((tries + 1))
    sleep 0.1
done
[ -n "$port" ] || fail "http.server did not start listening"

# No proxy between mailtrawl and 127.0.0.1; no state of the user touched.
unset http_proxy https_proxy HTTPS_PROXY no_proxy NO_PROXY
export XDG_DATA_HOME="$tmp/data"

crawl() { # crawl PREFIX_ROOT NAME
    out=$tmp/$2.txt
    timeout 60 "$1/bin/mailtrawl" --crawl "http://127.0.0.1:$port/" --depth 1 --output "$out" \
        >"$tmp/$2.log" 2>&1 || { cat "$tmp/$2.log" >&2; fail "$2: mailtrawl --crawl failed"; }
    grep -qx 'trawl.install@example.com' "$out" ||
        { cat "$tmp/$2.log" >&2; fail "$2: the address did not come out (pagepull not found?)"; }
}
crawl "$root" "staged"
# A moved prefix: nothing but the relative layout leads to pagepull.
mv "$stage/usr" "$tmp/moved"
crawl "$tmp/moved" "moved"

if [ -e "$configured_pagepull_dir/pagepull" ]; then
    echo "SKIP: $configured_pagepull_dir/pagepull exists, so the crawls may have used it" >&2
    exit 77
fi
echo "install test passed"
