#!/bin/sh
# Seed inputs for the fuzz targets, made with the project's own tools:
#   fuzz/make_corpus.sh BUILD_DIR   (writes BUILD_DIR/corpus/<target>/)
set -e
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
asm="$build/zoxasm"
c="$build/corpus"
mkdir -p "$c/fuzz_program_file" "$c/fuzz_program_image" "$c/fuzz_text_block" "$c/fuzz_calc"

# Program files: the test and demo programs, assembled.
for src in "$root"/tests/programs/*.zasm "$root"/demo/*.zasm "$root"/bench/programs/*.zasm; do
  [ -f "$src" ] || continue
  "$asm" "$src" -o "$c/fuzz_program_file/$(basename "$src" .zasm).zox" >/dev/null 2>&1 || true
done
# Bytecode seeds: the same programs' words after the system block, with a
# four-byte prefix (start, processes, private and public locals).
for prog in "$c"/fuzz_program_file/*.zox; do
  [ -f "$prog" ] || continue
  python3 - "$prog" "$c/fuzz_program_image/$(basename "$prog" .zox).img" <<'PY'
import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
h = 602 if data[2] == 0x6a else 11984
words = struct.unpack('<10i', data[h:h + 40])
image = zlib.decompress(data[h + 40:])
own = image[(1597 - 9) * 4:]
start = (words[1] - 1597) % 256
open(sys.argv[2], 'wb').write(bytes([start, 16, 0, 0]) + own)
PY
done
# The error-text block as the engine carries it.
"$build/zoxtexts" append "$c/fuzz_text_block/plain" "$root/data/errors.txt" 2>/dev/null || true
: > "$c/fuzz_text_block/ciphered"
"$build/zoxtexts" append "$c/fuzz_text_block/ciphered" "$root/data/errors.txt" --cipher 2>/dev/null || true
# Calculator expressions.
printf '(2+3)*0x10 mod 7' > "$c/fuzz_calc/a"
printf 'sqrt(16)+-3^2 and 7 or not 1' > "$c/fuzz_calc/b"
printf '1.5e3/(4<<2)-0b101' > "$c/fuzz_calc/c"

# Graphic files, palettes and archives made by zoxgfx, ImageMagick, zip and zoxpack.
t="$build/corpus-tmp"
mkdir -p "$t" "$c/fuzz_fpg" "$c/fuzz_map" "$c/fuzz_pcx" "$c/fuzz_pal" "$c/fuzz_packfile" "$c/fuzz_zip"
if command -v convert >/dev/null 2>&1; then
  convert -size 7x5 xc:red -fill blue -draw "point 1,1" -fill none -draw "point 3,2" "$t/a.png" 2>/dev/null
  convert -size 3x9 gradient:yellow-navy "$t/b.png" 2>/dev/null
  convert "$t/b.png" "pcx:$c/fuzz_pcx/b.pcx" 2>/dev/null
fi
if [ -f "$t/a.png" ]; then
  "$build/zoxgfx" fpg "$c/fuzz_fpg/s.fpg" 1=$t/a.png@3,2 7=$t/b.png >/dev/null 2>&1 || true
  "$build/zoxgfx" map "$t/a.png" "$c/fuzz_map/s.map" --point 1,1 >/dev/null 2>&1 || true
  "$build/zoxgfx" pal "$c/fuzz_pal/s.pal" "$t/a.png" "$t/b.png" >/dev/null 2>&1 || true
  cp "$c/fuzz_map/s.map" "$c/fuzz_pal/s.pal" "$t/" 2>/dev/null || true
  (cd "$t" && rm -f d.zip && zip -q d.zip s.map s.pal 2>/dev/null && cp d.zip "$c/fuzz_zip/") || true
  "$build/zoxpack" create "$c/fuzz_packfile/p.dat" --program "$c/fuzz_program_file/hello.zox" \
    "$t/s.map" "$t/s.pal" >/dev/null 2>&1 || true
fi
