#!/bin/sh
# Installs what building, testing and benchmarking need, from Debian's packages.
# Usage: scripts/install-deps.sh [build|test|bench|package] [--list]   (default: test)
# --list prints the set's packages instead of installing them.
set -eu
what=${1:-test}

pkgs="build-essential cmake ninja-build pkg-config qt6-base-dev qt6-tools-dev
      qt6-l10n-tools libgl-dev libcurl4-openssl-dev
      libpsl-dev libc-ares-dev libpoppler-cpp-dev libzip-dev zlib1g-dev publicsuffix
      fonts-wqy-microhei fonts-dejavu-core libqt6sql6-sqlite
      qt6-translations-l10n"
case "$what" in
build) ;;
test) pkgs="$pkgs libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
            openssl clang-14 libclang-rt-14-dev clang-format-14 xvfb xauth
            desktop-file-utils appstream groff-base man-db python3 python3-protego
            nghttp2-server dnsmasq-base" ;;
bench) pkgs="$pkgs libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
             openssl ripgrep hyperfine nginx-light wget httrack time dnsmasq-base parallel" ;;
# The Debian package (scripts/package.sh) and its install test (tests/package): the build set
# is its Build-Depends (debian/control).
package) pkgs="$pkgs debhelper dpkg-dev fakeroot lintian desktop-file-utils appstream
                man-db python3" ;;
*) echo "usage: $0 [build|test|bench|package]" >&2; exit 2 ;;
esac

if [ "${2:-}" = "--list" ]; then
    # shellcheck disable=SC2086
    printf '%s\n' $pkgs
    exit 0
fi

missing=""
for p in $pkgs; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
