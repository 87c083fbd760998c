#!/bin/sh
# Installs what building, testing and benchmarking need, from Debian's packages.
# Usage: scripts/install-deps.sh [build|test|bench]   (default: test)
set -eu
what=${1:-test}

pkgs="build-essential cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev qt6-tools-dev
      qt6-l10n-tools libgl-dev libcurl4-openssl-dev
      libpsl-dev libpoppler-cpp-dev libzip-dev zlib1g-dev publicsuffix fonts-wqy-microhei fonts-dejavu-core libqt6sql6-sqlite
      qt6-translations-l10n"
case "$what" in
build) ;;
test) pkgs="$pkgs libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
            openssl clang-14 libclang-rt-14-dev clang-format-14 xvfb xauth
            desktop-file-utils appstream groff-base man-db python3 python3-protego
            nghttp2-server" ;;
bench) pkgs="$pkgs libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
             openssl ripgrep hyperfine nginx-light wget httrack time parallel" ;;
*) echo "usage: $0 [build|test|bench]" >&2; exit 2 ;;
esac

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
