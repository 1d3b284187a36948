#!/bin/sh
# Sets up, builds and runs the engine on the bundled demo program. The
# demo's graphics and title font are made by demo/art.sh into build/demo,
# where the demo runs.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
mkdir -p build/demo
demo/art.sh build build/demo
build/zoxasm demo/demo.zasm -o build/demo/demo.zox
cat <<'HELP'
zoxplay demo
  cursor keys   turn and fly the ship      Space   fire sparks
  left button   spray sparks               right button   pull the orbs
  T             translucent orbs off/on    F       dim the screen / back
  Escape        quit                       Alt+Enter   full screen
HELP
cd build/demo
exec ../zoxplay demo.zox "$@"
