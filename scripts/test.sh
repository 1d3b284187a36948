#!/bin/sh
# Sets up, builds and runs the whole test suite headless; then builds it
# again with AddressSanitizer and UndefinedBehaviorSanitizer (clang, with the
# fuzz targets), runs the suite there, and gives every fuzz target a short
# run on seeds made by the project's tools. Each phase's start is printed in
# seconds since the script began, with the processor time its commands have
# used so far (which a busy machine does not inflate), so a CI log shows
# where the time goes.
set -e
cd "$(dirname "$0")/.."
start=$(date +%s)
cpu=$(mktemp)
trap 'rm -f "$cpu"' EXIT
phase() { times >"$cpu"; echo "== $(($(date +%s) - start)) s (processor time so far, user and system: $(tail -1 "$cpu")): $*"; }
phase "packages and build"
./scripts/setup.sh
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZOXPLAY_FAST=1
# The real-window key test can miss its first keys on a busy machine: a
# failing test is run again, up to three times in all. Many tests wait on
# child processes or a real window, so one more test runs than processors.
jobs=$(($(nproc) + 1))
phase "tests"
(cd build && ctest --output-on-failure --repeat until-pass:3 -j"$jobs")

# The benchmarks are left out of the sanitizer build: they are not run here.
phase "sanitizer build"
# A new build directory uses Ninja (as in setup.sh).
generator=$([ -f build-san/CMakeCache.txt ] || echo "-GNinja")
CC=clang CXX=clang++ cmake $generator -S . -B build-san -DZOX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build build-san -j"$(nproc)"
export LSAN_OPTIONS="suppressions=$(pwd)/fuzz/lsan.supp:print_suppressions=0"
phase "sanitizer tests"
(cd build-san && ctest --output-on-failure --repeat until-pass:3 -j"$jobs")
phase "fuzzing"
./fuzz/run.sh build-san "${ZOX_FUZZ_SECONDS:-15}"
phase "done"
