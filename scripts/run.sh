#!/bin/sh
# Installs what is missing, builds Trawlmark and starts it. Arguments go to mailtrawl.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWL_TESTS=OFF -DTRAWL_BENCH=OFF >/dev/null
cmake --build build
exec build/mailtrawl/mailtrawl "$@"
