#!/bin/sh
# Seed inputs for the fuzz targets, made with the project's own tools and
# ImageMagick; stops at the first command that fails.
#   fuzz/make_corpus.sh BUILD_DIR   (writes BUILD_DIR/corpus/<target>/)
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
asm="$build/zoxasm"
c="$build/corpus"
for tool in convert zip python3; do
  command -v "$tool" >/dev/null || { echo "make_corpus.sh: $tool is needed (scripts/setup.sh installs it)" >&2; exit 1; }
done
mkdir -p "$c/fuzz_program_file" "$c/fuzz_program_image" "$c/fuzz_text_block" "$c/fuzz_calc"

# Program files: the test and demo programs, assembled (the benchmark's
# cc_* files are templates the benchmark fills in, not sources).
for src in "$root"/tests/programs/*.zasm "$root"/demo/*.zasm "$root"/bench/programs/*.zasm; do
  [ -f "$src" ] || continue
  case $(basename "$src") in cc_*) continue ;; esac
  "$asm" "$src" -o "$c/fuzz_program_file/$(basename "$src" .zasm).zox" >/dev/null
done
# Bytecode seeds: the same programs' words after the system block, with a
# four-byte prefix (start, processes, private and public locals). Only the
# .zox files made above: the directory also holds what fuzzing added.
python3 - "$c/fuzz_program_image" "$c"/fuzz_program_file/*.zox <<'PY'
import os, sys, zlib, struct
dst = sys.argv[1]
for path in sorted(sys.argv[2:]):
    name = os.path.basename(path)
    data = open(path, 'rb').read()
    h = 602 if data[2] == 0x6a else 11984
    words = struct.unpack('<10i', data[h:h + 40])
    image = zlib.decompress(data[h + 40:])
    own = image[(1597 - 9) * 4:]
    start = (words[1] - 1597) % 256
    open(os.path.join(dst, name[:-4] + '.img'), 'wb').write(bytes([start, 16, 0, 0]) + own)
PY
# The error-text block as the engine carries it.
rm -f "$c/fuzz_text_block/plain" "$c/fuzz_text_block/ciphered"
"$build/zoxtexts" append "$c/fuzz_text_block/plain" "$root/data/errors.txt"
"$build/zoxtexts" append "$c/fuzz_text_block/ciphered" "$root/data/errors.txt" --cipher
# Calculator expressions.
printf '(2+3)*0x10 mod 7' > "$c/fuzz_calc/a"
printf 'sqrt(16)+-3^2 and 7 or not 1' > "$c/fuzz_calc/b"
printf '1.5e3/(4<<2)-0b101' > "$c/fuzz_calc/c"

# Graphic files, palettes and archives made by zoxgfx, ImageMagick, zip and zoxpack.
t="$build/corpus-tmp"
rm -rf "$t"
mkdir -p "$t" "$c/fuzz_fpg" "$c/fuzz_map" "$c/fuzz_pcx" "$c/fuzz_pal" "$c/fuzz_packfile" "$c/fuzz_zip"
convert -size 7x5 xc:red -fill blue -draw "point 1,1" -fill none -draw "point 3,2" "$t/a.png"
convert -size 3x9 gradient:yellow-navy "$t/b.png"
convert -size 40x30 plasma:fractal -seed 5 "$t/c.png"
"$build/zoxgfx" fpg "$c/fuzz_fpg/s.fpg" 1=$t/a.png@3,2 7=$t/b.png >/dev/null
"$build/zoxgfx" fpg "$c/fuzz_fpg/one.fpg" 999=$t/b.png@-1,0@1,8 >/dev/null
"$build/zoxgfx" map "$t/a.png" "$c/fuzz_map/s.map" --point 1,1 >/dev/null
"$build/zoxgfx" map "$t/b.png" "$c/fuzz_map/bare.map" >/dev/null
"$build/zoxgfx" pal "$c/fuzz_pal/s.pal" "$t/a.png" "$t/b.png" >/dev/null
cp "$c/fuzz_map/s.map" "$c/fuzz_fpg/s.fpg" "$c/fuzz_pal/"
# 8-bit one-plane PCX pictures of several sizes (odd widths make padded
# lines), with their palette and without it.
for size in 1x1 7x5 33x2 40x30 130x3; do
  convert "$t/c.png" -resize "$size!" -colors 200 -type Palette "pcx:$c/fuzz_pcx/p$size.pcx"
done
python3 - "$c"/fuzz_pcx/p*.pcx <<'PY'
import sys
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    assert data[3] == 8 and data[65] == 1, path + ': not an 8-bit one-plane PCX'
PY
head -c -769 "$c/fuzz_pcx/p7x5.pcx" > "$c/fuzz_pcx/nopal7x5.pcx"
head -c -769 "$c/fuzz_pcx/p40x30.pcx" > "$c/fuzz_pcx/nopal40x30.pcx"
cp "$c/fuzz_pcx/p7x5.pcx" "$c/fuzz_pal/"
cp "$c/fuzz_map/s.map" "$c/fuzz_pal/s.pal" "$t/"
# A font made by zoxgfx fnt from a picture sheet: 5 x 6 cells from '0' on.
mkdir -p "$c/fuzz_fnt"
"$build/zoxgfx" fnt "$c/fuzz_fnt/sheet.fnt" --sheet "$t/c.png" --cell 5x6 --first 48 >/dev/null
mkdir -p "$t/dir"
cp "$c/fuzz_map/bare.map" "$t/dir/inner.map"
(cd "$t" && zip -q d.zip s.map s.pal dir/inner.map && cp d.zip "$c/fuzz_zip/")
"$build/zoxpack" create "$c/fuzz_packfile/p.dat" --program "$c/fuzz_program_file/hello.zox" \
  "$t/s.map" "$t/s.pal" >/dev/null

# Enciphered and compressed files and saved games, written here from their
# layouts: signature, (length,) body.
mkdir -p "$c/fuzz_decode_file" "$c/fuzz_uncompress_file" "$c/fuzz_load"
python3 - "$c" <<'PY'
import sys, zlib, struct
c = sys.argv[1]
text = b''.join(b'line %d of a saved level\n' % i for i in range(200))
def put(path, data):
    open(c + '/' + path, 'wb').write(data)
put('fuzz_decode_file/coded', b'dj!\x1a\x0d\x0a\xff\x00' + bytes((i * 37) & 255 for i in range(300)))
put('fuzz_decode_file/plain', text[:100])
z = zlib.compress(text)
put('fuzz_uncompress_file/packed', b'zx!\x1a\x0d\x0a\xff\x00' + struct.pack('<I', len(text)) + z)
put('fuzz_uncompress_file/empty', b'zx!\x1a\x0d\x0a\xff\x00' + struct.pack('<I', 0) + zlib.compress(b''))
put('fuzz_load/units4', bytes([4, 0]) + text[:400])
put('fuzz_load/ten', bytes([1, 1]) + b'0123456789')
put('fuzz_load/block', bytes([4, 3]) + text[:256])
PY
