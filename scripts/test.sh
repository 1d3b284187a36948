#!/bin/sh
# Sets up, builds and runs the whole test suite headless.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
cd build
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZOXPLAY_FAST=1 ctest --output-on-failure -j"$(nproc)"
