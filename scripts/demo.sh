#!/bin/sh
# Sets up, builds and runs the engine on the bundled demo program.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
build/zoxasm demo/demo.zasm -o build/demo.zox
cd demo
exec ../build/zoxplay ../build/demo.zox "$@"
