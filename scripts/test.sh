#!/bin/sh
# Installs what is missing, builds everything and runs the whole test suite twice:
# once as built for users (gcc), once under ASan/UBSan with the fuzz targets (clang 14).
# Every option is given each time, so that whatever configured these folders before
# (scripts/run.sh builds in build-run, a developer in build) cannot leave the tests out; and
# ctest fails when it finds no test to run.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)

CC=gcc CXX=g++ cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTRAWL_TESTS=ON -DTRAWL_BENCH=ON -DTRAWL_WERROR=ON -DTRAWL_FUZZ=OFF -DTRAWL_SANITIZE=OFF
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTRAWL_TESTS=ON -DTRAWL_FUZZ=ON -DTRAWL_BENCH=OFF -DTRAWL_WERROR=ON -DTRAWL_SANITIZE=OFF
cmake --build build-asan -j "$jobs"
export LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"
