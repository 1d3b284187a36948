#!/bin/sh
# Makes the demo's files in DIR with the tools in TOOLS: the graphics and
# background drawn by zoxdemoart, and the title font made by zoxgfx fnt from
# DejaVu Sans Bold (Debian's fonts-dejavu-core) in the demo's palette.
#   demo/art.sh TOOLS DIR
set -e
tools=$1
dir=$2
"$tools/zoxdemoart" "$dir"
"$tools/zoxgfx" fnt "$dir/title.fnt" /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
  --size 22 --colour 63,52,16 --palette "$dir/demo.fpg"
