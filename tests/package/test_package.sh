#!/bin/sh
# Builds the Debian package (scripts/package.sh: lintian with no error or warning), installs it
# into this system with apt, uses what it installed (a scan, a crawl through the installed
# pagepull and libcurl, the search history through Qt's SQLite driver, the man page, the
# launcher and the metainfo) and purges it, checking that no file of it is left.
#
# It changes the system it runs on, so it runs only as root and only when asked:
# TRAWL_SYSTEM_PACKAGE_TEST=1 (as .ci/run sets it on CI's fresh machine). ctest never runs it.
set -eu
cd "$(dirname "$0")/../.."
package=trawlmark
app=io.github.trawlmark.Trawlmark

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ "${TRAWL_SYSTEM_PACKAGE_TEST:-}" != 1 ]; then
    echo "test_package.sh installs and purges the trawlmark package on this system;" >&2
    echo "run it as root with TRAWL_SYSTEM_PACKAGE_TEST=1 (CI does)" >&2
    exit 2
fi
[ "$(id -u)" -eq 0 ] || fail "the package test needs root"
# Never replace or purge a trawlmark that someone installed.
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -qv "not-installed"; then
    fail "$package is installed already; remove it first (apt purge $package)"
fi

tmp=$(mktemp -d)
server_pid=
installed=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    # A failed check leaves no package behind.
    [ -z "$installed" ] || apt-get purge -y -qq "$package" >/dev/null 2>&1 || true
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The build's long log only when it fails; lintian's verdict always.
started=$(date +%s)
scripts/package.sh >"$tmp/package.log" 2>&1 ||
    { tail -n 150 "$tmp/package.log" >&2; fail "scripts/package.sh"; }
sed -n '/^ dpkg-source --after-build/,$p' "$tmp/package.log" | grep -v '^ dpkg-\|^dpkg-buildpackage'
built=$(date +%s)

version=$(dpkg-parsechangelog -S Version)
deb=$(ls build-deb/${package}_"${version}"_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
# Loaded with dlopen, so only debian/control can name them.
for needed in libcurl4 libqt6sql6-sqlite; do
    printf '%s\n' "$depends" | grep -q "$needed" || fail "Depends lacks $needed: $depends"
done

export DEBIAN_FRONTEND=noninteractive
# Depends alone must do: no Recommends.
installed=1
apt install -y -q --no-install-recommends "./$deb" >"$tmp/apt.log" 2>&1 ||
    { cat "$tmp/apt.log" >&2; fail "apt install ./$deb"; }

for file in \
    /usr/bin/mailtrawl \
    /usr/libexec/trawlmark/pagepull \
    /usr/share/applications/$app.desktop \
    /usr/share/metainfo/$app.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/$app.svg \
    /usr/share/man/man1/mailtrawl.1.gz \
    /usr/share/trawlmark/help/index.html \
    /usr/share/trawlmark/help/index.en.html \
    /usr/share/doc/$package/copyright; do
    [ -f "$file" ] || fail "$file was not installed"
done
[ "$(command -v mailtrawl)" = /usr/bin/mailtrawl ] || fail "mailtrawl is not found on PATH"

desktop-file-validate /usr/share/applications/$app.desktop >"$tmp/desktop.log" 2>&1 ||
    { cat "$tmp/desktop.log" >&2; fail "desktop-file-validate"; }
appstreamcli validate --no-net /usr/share/metainfo/$app.metainfo.xml >"$tmp/appstream.log" 2>&1 ||
    { cat "$tmp/appstream.log" >&2; fail "appstreamcli validate"; }

MANWIDTH=80 LC_ALL=C.UTF-8 man mailtrawl >"$tmp/man.txt" 2>"$tmp/man.log" ||
    { cat "$tmp/man.log" >&2; fail "man mailtrawl"; }
grep -q "EXIT STATUS" "$tmp/man.txt" || fail "man mailtrawl shows no EXIT STATUS section"

# The user's files go to folders of this test's own.
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" XDG_CONFIG_HOME="$tmp/home/config"
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY http_proxy https_proxy HTTPS_PROXY no_proxy NO_PROXY

mkdir "$tmp/site"
printf '<html><body><p>Write to <a href="two.html">us</a>: pkg.scan@example.com</p></body></html>\n' \
    >"$tmp/site/index.html"
printf '<html><body>pkg.crawl@example.com</body></html>\n' >"$tmp/site/two.html"

mailtrawl --scan "$tmp/site/index.html" >"$tmp/scan.txt" 2>"$tmp/scan.log" ||
    { cat "$tmp/scan.log" >&2; fail "mailtrawl --scan"; }
grep -qx 'pkg.scan@example.com' "$tmp/scan.txt" || fail "mailtrawl --scan found no address"

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$tmp/site" >"$tmp/server.log" 2>&1 &
server_pid=$!
port=
tries=0
while [ $tries -lt 100 ]; do
    port=$(sed -n 's/.* port \([0-9][0-9]*\) .*/\1/p' "$tmp/server.log" | head -n 1)
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$tmp/server.log" >&2; fail "http.server ended"; }
    tries=$((tries + 1))
    sleep 0.1
done
[ -n "$port" ] || fail "http.server did not start listening"
timeout 60 mailtrawl --crawl "http://127.0.0.1:$port/" --depth 2 -q --output "$tmp/crawl.txt" \
    >"$tmp/crawl.log" 2>&1 || { cat "$tmp/crawl.log" >&2; fail "mailtrawl --crawl"; }
for address in pkg.scan@example.com pkg.crawl@example.com; do
    grep -qx "$address" "$tmp/crawl.txt" ||
        { cat "$tmp/crawl.log" >&2; fail "the crawl did not find $address"; }
done
[ -s "$XDG_DATA_HOME/$app/history.sqlite" ] ||
    { cat "$tmp/crawl.log" >&2; fail "the crawl kept no search history (Qt's SQLite driver?)"; }
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=

dpkg -L "$package" >"$tmp/files.txt"
apt purge -y -q "$package" >"$tmp/purge.log" 2>&1 || { cat "$tmp/purge.log" >&2; fail "apt purge"; }
installed=
if dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qv "not-installed"; then
    fail "dpkg still knows $package after the purge"
fi
left=""
while read -r path; do
    # Folders that other packages share stay.
    if [ -f "$path" ] || [ -L "$path" ]; then
        left="$left $path"
    elif [ -d "$path" ] && [ -n "$(dpkg -S "$path" 2>/dev/null)" ]; then
        continue
    elif [ -d "$path" ] && [ "$path" != / ] && [ "$path" != /. ]; then
        left="$left $path"
    fi
done <"$tmp/files.txt"
[ -z "$left" ] || fail "the purge left:$left"

ended=$(date +%s)
echo "package test passed (build and lintian $((built - started)) s, install to purge $((ended - built)) s)"
