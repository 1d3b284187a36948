#!/bin/sh
# Installs what the engine, its tools, tests and benchmarks need (Debian),
# then configures and builds everything into build/.
set -e
cd "$(dirname "$0")/.."
SUDO=""
if [ "$(id -u)" != "0" ] && command -v sudo >/dev/null 2>&1; then SUDO="sudo"; fi
PACKAGES="build-essential cmake pkg-config libsdl1.2-dev libsdl-gfx1.2-dev libsdl-mixer1.2-dev zlib1g-dev \
  libminizip-dev libgtest-dev libbenchmark-dev libpng-dev libfreetype-dev fonts-dejavu-core lua5.4 zip unzip \
  xvfb xdotool x11-apps imagemagick clang python3 sox vorbis-tools ninja-build"
install_missing() {
  missing=""
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
  fi
}
install_missing $PACKAGES
# The sanitizer and libFuzzer runtimes of the clang just installed: their
# package carries clang's major version (libclang-common-N-dev before the
# runtimes had a package of their own).
clang_major=$(clang -dumpversion | cut -d. -f1)
if apt-cache show "libclang-rt-$clang_major-dev" >/dev/null 2>&1; then
  install_missing "libclang-rt-$clang_major-dev"
else
  install_missing "libclang-common-$clang_major-dev"
fi
# A new build directory uses Ninja, which compiles a target's files while the
# libraries it links are still being built; an existing one keeps its generator.
generator() { [ -f "$1/CMakeCache.txt" ] || echo "-GNinja"; }
cmake $(generator build) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
