#!/bin/sh
# Installs what is missing, builds Trawlmark and starts it. Arguments go to mailtrawl.
# Its own build folder, so that the test suite's (build/) is neither reconfigured nor rebuilt.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWL_TESTS=OFF -DTRAWL_BENCH=OFF \
    -DTRAWL_FUZZ=OFF -DTRAWL_SANITIZE=OFF >/dev/null
cmake --build build-run
exec build-run/mailtrawl/mailtrawl "$@"
