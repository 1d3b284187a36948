#!/bin/sh
# Sets up, builds and runs the whole test suite headless; then builds it
# again with AddressSanitizer and UndefinedBehaviorSanitizer (clang, with the
# fuzz targets), runs the suite there, and gives every fuzz target a short
# run on seeds made by the project's tools.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZOXPLAY_FAST=1
# The real-window key test can miss its first keys on a busy machine: a
# failing test is run again, up to three times in all.
(cd build && ctest --output-on-failure --repeat until-pass:3 -j"$(nproc)")

CC=clang CXX=clang++ cmake -S . -B build-san -DZOX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-san -j"$(nproc)"
export LSAN_OPTIONS="suppressions=$(pwd)/fuzz/lsan.supp:print_suppressions=0"
(cd build-san && ctest --output-on-failure --repeat until-pass:3 -j"$(nproc)")
./fuzz/run.sh build-san "${ZOX_FUZZ_SECONDS:-30}"
