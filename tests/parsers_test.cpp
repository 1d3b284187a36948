// The byte readers, the one-file-game trailer and the file parsers, called
// on bytes built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/formats.h"
#include "files/graphics.h"
#include "files/pcx.h"
#include "vm/bytes.h"
#include "vm/trailer.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Bytes, ReadersAreLittleEndianAndSigned) {
  const uint8_t b[4] = {0x01, 0x80, 0xFE, 0xFF};
  EXPECT_EQ(get_u16(b), 0x8001u);
  EXPECT_EQ(get_s16(b), -32767);
  EXPECT_EQ(get_u16(b + 2), 0xFFFEu);
  EXPECT_EQ(get_s16(b + 2), -2);
  EXPECT_EQ(get_u32(b), 0xFFFE8001u);
  EXPECT_EQ(get_s32(b), -98303);
}

TEST(Bytes, WritersLayOutLowByteFirst) {
  uint8_t b[6] = {};
  put_u16(b, 0x1234);
  put_u32(b + 2, 0xA1B2C3D4);
  const uint8_t want[6] = {0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1};
  EXPECT_EQ(memcmp(b, want, 6), 0);
  Bytes v;
  append_u16(v, 0x1234);
  append_u32(v, 0xA1B2C3D4);
  EXPECT_EQ(v, Bytes(want, want + 6));
}

// bytes_fit accepts a range that ends exactly at the total, as in 4 + 6 = 10, and refuses one byte
// more. The UINT64_MAX case would wrap to 4 under a plain sum, yet it must still fail. size_mad
// multiplies and adds (3 * 4 + 5 = 17) and fails when either step overflows 64 bits: 2^32 * 2^32
// does, and so does UINT64_MAX + 1.
TEST(Bytes, RangeAndSizeChecksNeverWrap) {
  EXPECT_TRUE(bytes_fit(10, 10, 0));
  EXPECT_TRUE(bytes_fit(10, 4, 6));
  EXPECT_FALSE(bytes_fit(10, 4, 7));
  EXPECT_FALSE(bytes_fit(10, 11, 0));
  EXPECT_FALSE(bytes_fit(10, 5, UINT64_MAX));
  uint64_t r = 0;
  EXPECT_TRUE(size_mad(3, 4, 5, &r));
  EXPECT_EQ(r, 17u);
  EXPECT_FALSE(size_mad(1ull << 32, 1ull << 32, 0, &r));
  EXPECT_FALSE(size_mad(1, UINT64_MAX, 1, &r));
}

// ---------------------------------------------------------------------------
// Trailer

Bytes with_trailer(size_t engine, size_t program, size_t zip, uint32_t stated_program, uint32_t stated_zip) {
  // Builds filler bytes for the engine, the program and the archive, then a trailer whose stated
  // lengths may differ from the real ones, so that bad trailers can be made.
  Bytes f(engine + program + zip, 'x');
  append_trailer(f, stated_program, stated_zip);
  return f;
}

TEST(Trailer, KindsAndOffsets) {
  struct Case {
    const char *what;
    Bytes file;
    TrailerKind kind;
    uint64_t program_start, zip_start, engine_end;
  };
  Bytes no_qz = with_trailer(20, 5, 0, 5, 0);
  // Changing only the last byte of the file is enough to lose the trailer's mark, so the result is
  // TRAILER_NONE.
  no_qz.back() = 'q';
  // From the file sizes here, a trailer takes 10 bytes: 20 + 5 + 10 = 35. Without a usable
  // trailer, engine_end is the whole file. When one is found, the program starts where the engine
  // ends, and the archive starts right after the program (20 + 5 = 25). A zero program length
  // counts as no trailer. Stated lengths larger than the 7 bytes before the trailer, or ones that
  // wrap, give TRAILER_OUTSIDE.
  std::vector<Case> cases = {
      {"shorter than a trailer", Bytes{'Q', 'Z'}, TRAILER_NONE, 0, 0, 2},
      {"no QZ", no_qz, TRAILER_NONE, 0, 0, 35},
      {"program length 0", with_trailer(20, 0, 0, 0, 7), TRAILER_NONE, 0, 0, 30},
      {"program only", with_trailer(20, 5, 0, 5, 0), TRAILER_FOUND, 20, 25, 20},
      {"program and archive", with_trailer(20, 5, 8, 5, 8), TRAILER_FOUND, 20, 25, 20},
      {"program is the whole file", with_trailer(0, 5, 0, 5, 0), TRAILER_FOUND, 0, 5, 0},
      {"lengths reach before the file", with_trailer(2, 5, 0, 8, 0), TRAILER_OUTSIDE, 0, 0, 17},
      {"lengths that wrap 32 bits", with_trailer(2, 5, 0, 0xFFFFFFFF, 0xFFFFFFFF), TRAILER_OUTSIDE, 0, 0, 17},
  };
  for (const Case &c : cases) {
    GameTrailer t;
    EXPECT_EQ(parse_trailer_of(c.file, &t), c.kind) << c.what;
    EXPECT_EQ(t.engine_end, c.engine_end) << c.what;
    // The two start offsets are compared only when a trailer was found. engine_end is compared for
    // every case.
    if (c.kind == TRAILER_FOUND) {
      EXPECT_EQ(t.program_start, c.program_start) << c.what;
      EXPECT_EQ(t.zip_start, c.zip_start) << c.what;
    }
  }
}

// Works although fwrite leaves the stream at its end. The stated lengths come back in program and
// zip.
TEST(Trailer, ReadFromAnOpenFile) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  Bytes bytes = with_trailer(100, 30, 12, 30, 12);
  fwrite(bytes.data(), 1, bytes.size(), f);
  GameTrailer t;
  EXPECT_EQ(read_trailer(f, &t), TRAILER_FOUND);
  EXPECT_EQ(t.program, 30u);
  EXPECT_EQ(t.zip, 12u);
  EXPECT_EQ(t.program_start, 100u);
  fclose(f);
}

// ---------------------------------------------------------------------------
// FPG

// An FPG header: the magic, a palette of byte i % 64 and zeroed ranges.
Bytes fpg_header() {
  // The magic takes the first 7 bytes and the palette sits at offset 8. The remaining bytes up to
  // FPG_HEADER_BYTES (1352) stay zero.
  Bytes f(FPG_HEADER_BYTES, 0);
  memcpy(f.data(), FPG_MAGIC, 7);
  for (int i = 0; i < 768; i++) f[8 + i] = (uint8_t)(i % 64);
  return f;
}

// Appends a record; `length` 0 means the exact length.
void add_record(Bytes &f, int32_t code, int32_t w, int32_t h, int32_t n, int32_t length = 0) {
  // The body is GR_POINTS bytes of head, 4 bytes per point and w * h pixels, all filled with 7. A
  // negative size counts as zero here, but the stored fields keep the value given.
  size_t at = f.size();
  size_t pixels = w > 0 && h > 0 ? (size_t)w * h : 0;
  size_t body = GR_POINTS + 4 * (size_t)(n > 0 ? n : 0) + pixels;
  f.resize(at + body, 7);
  put_u32(&f[at + GR_CODE], (uint32_t)code);
  put_u32(&f[at + GR_LENGTH], (uint32_t)(length ? length : (int32_t)body));
  put_u32(&f[at + GR_WIDTH], (uint32_t)w);
  put_u32(&f[at + GR_HEIGHT], (uint32_t)h);
  put_u32(&f[at + GR_NUM_POINTS], (uint32_t)n);
}

struct Walk {
  std::vector<int32_t> codes;
  std::vector<size_t> offsets;
  ParseWhy why;
};

// Walks from the end of the header until fpg_next_record refuses. why tells whether the walk
// stopped at a clean end (PARSE_OK) or at a fault.
Walk walk(const Bytes &f) {
  Walk w;
  size_t at = FPG_HEADER_BYTES;
  FpgRecord rec;
  while (fpg_next_record(f.data(), f.size(), &at, &rec, &w.why)) {
    w.codes.push_back(rec.code);
    w.offsets.push_back(rec.offset);
  }
  return w;
}

// On success the palette pointer points into the buffer itself, 8 bytes in. One byte short of the
// header is truncated, and one altered magic byte is the wrong kind.
TEST(FpgParser, HeaderRefusals) {
  const uint8_t *pal = nullptr;
  ParseWhy why;
  Bytes f = fpg_header();
  EXPECT_TRUE(parse_fpg(f.data(), f.size(), &pal, &why));
  EXPECT_EQ(pal, f.data() + 8);
  EXPECT_FALSE(parse_fpg(f.data(), FPG_HEADER_BYTES - 1, &pal, &why));
  EXPECT_EQ(why.fault, PARSE_TRUNCATED);
  f[1] = 'x';
  EXPECT_FALSE(parse_fpg(f.data(), f.size(), &pal, &why));
  EXPECT_EQ(why.fault, PARSE_WRONG_KIND);
}

TEST(FpgParser, WalkGivesRecordsInOrderAndStopsAtTheFirstBadOne) {
  // Offsets worked out by hand: header 1352, record 5 is 64 + 4 + 2 = 70
  // bytes, record 6 (zero width) is 64, record 9 (1 x 3) is 67.
  Bytes good = fpg_header();
  add_record(good, 5, 2, 1, 1);
  add_record(good, 6, 0, 4, 0);
  add_record(good, 9, 1, 3, 0);
  Walk all = walk(good);
  EXPECT_EQ(all.codes, (std::vector<int32_t>{5, 6, 9}));
  EXPECT_EQ(all.offsets, (std::vector<size_t>{1352, 1422, 1486}));
  EXPECT_EQ(all.why.fault, PARSE_OK);

  struct Case {
    const char *what;
    int32_t code, w, h, n, length;
    ParseFault fault;
  };
  // Codes must lie inside 1..999. Negative sizes, a zero length, or a length below the head plus
  // the pixels (79 < 64 + 16) are bad sizes. A length beyond the file counts as truncation.
  const Case cases[] = {
      {"code 0", 0, 1, 1, 0, 0, PARSE_BAD_SIZE},
      {"code 1000", 1000, 1, 1, 0, 0, PARSE_BAD_SIZE},
      {"negative width", 3, -1, 1, 0, 65, PARSE_BAD_SIZE},
      {"negative point count", 3, 1, 1, -1, 65, PARSE_BAD_SIZE},
      {"length 0", 3, 1, 1, 0, -1, PARSE_BAD_SIZE},
      {"length short of the pixels", 3, 4, 4, 0, 64 + 15, PARSE_BAD_SIZE},
      {"sizes far beyond the length", 3, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, PARSE_BAD_SIZE},
      {"length past the end of the file", 3, 1, 1, 0, 1000, PARSE_TRUNCATED},
  };
  for (const Case &c : cases) {
    Bytes f = fpg_header();
    add_record(f, 5, 2, 1, 1);
    // Sizes above 4 are first shrunk so that add_record lays out a small body. The real values are
    // then written over that record, which starts at 1352 + 70 = 1422. A length of -1 in a case
    // puts a literal 0 into the length field, since add_record reads 0 as "exact".
    add_record(f, c.code, c.w > 4 ? 1 : c.w, c.h > 4 ? 1 : c.h, c.n > 4 ? 0 : c.n, c.length == -1 ? 0 : c.length);
    size_t bad = 1352 + 70;
    put_u32(&f[bad + GR_WIDTH], (uint32_t)c.w);
    put_u32(&f[bad + GR_HEIGHT], (uint32_t)c.h);
    put_u32(&f[bad + GR_NUM_POINTS], (uint32_t)c.n);
    if (c.length == -1) put_u32(&f[bad + GR_LENGTH], 0);
    // The walk must stop at the bad record, so only code 5 is reported.
    add_record(f, 9, 1, 1, 0);  // never reached
    Walk w = walk(f);
    EXPECT_EQ(w.codes, (std::vector<int32_t>{5})) << c.what;
    EXPECT_EQ(w.why.fault, c.fault) << c.what;
  }
  Bytes stray = good;
  // 63 stray bytes are one short of a 64-byte record head. The walk keeps all three records and
  // then reports truncation.
  stray.resize(stray.size() + 63, 1);
  Walk s = walk(stray);
  EXPECT_EQ(s.codes, (std::vector<int32_t>{5, 6, 9}));
  EXPECT_EQ(s.why.fault, PARSE_TRUNCATED);
}

// ---------------------------------------------------------------------------
// MAP

Bytes map_bytes(uint32_t w, uint32_t h, uint32_t n) {
  // The header stores a u16 width at 8, a u16 height at 10, the code at 12 and the palette at 48.
  // The point count sits in the header's last two bytes. After the header come 4 bytes per point
  // and then the pixels, numbered 1, 2, 3 and so on.
  Bytes f(MAP_HEADER_BYTES, 0);
  memcpy(f.data(), MAP_MAGIC, 7);
  put_u16(&f[8], w);
  put_u16(&f[10], h);
  put_u32(&f[12], 77);
  f[48] = 63;
  put_u16(&f[MAP_HEADER_BYTES - 2], n);
  for (uint32_t i = 0; i < n; i++) append_u32(f, 0x00020001);
  for (uint32_t i = 0; i < w * h; i++) f.push_back((uint8_t)(i + 1));
  return f;
}

TEST(MapParser, LayoutAndRefusals) {
  Bytes f = map_bytes(3, 2, 2);
  MapLayout m;
  ParseWhy why;
  ASSERT_TRUE(parse_map(f.data(), f.size(), &m, &why));
  EXPECT_EQ(m.width, 3u);
  EXPECT_EQ(m.height, 2u);
  EXPECT_EQ(m.num_points, 2u);
  EXPECT_EQ(m.code, 77);
  // The offsets give MAP_HEADER_BYTES as 1394. Two points of 4 bytes put the pixels at 1402, and
  // pixel 5 holds 6.
  EXPECT_EQ(m.palette, f.data() + 48);
  EXPECT_EQ(m.points, f.data() + 1394);
  EXPECT_EQ(m.pixels, f.data() + 1402);
  EXPECT_EQ(m.pixels[5], 6);

  struct Case {
    const char *what;
    Bytes bytes;
    size_t len;
    ParseFault fault;
  };
  // A zero width is refused as a bad size, even though the file holds everything it declares.
  Bytes zero_w = map_bytes(0, 2, 0);
  const Case cases[] = {
      {"cut in the header", f, MAP_HEADER_BYTES - 1, PARSE_TRUNCATED},
      {"cut in the pixels", f, f.size() - 1, PARSE_TRUNCATED},
      {"no width", zero_w, zero_w.size(), PARSE_BAD_SIZE},
      {"no magic", Bytes(2000, 'm'), 2000, PARSE_WRONG_KIND},
  };
  for (const Case &c : cases) {
    EXPECT_FALSE(parse_map(c.bytes.data(), c.len, &m, &why)) << c.what;
    EXPECT_EQ(why.fault, c.fault) << c.what;
  }
}

// ---------------------------------------------------------------------------
// PCX

// A PCX header for an 8-bit one-plane run-length picture of w x h.
Bytes pcx_header(int w, int h, int bits = 8, int planes = 1, int encoding = 1) {
  // These are the standard PCX header fields: a 0x0A mark, version 5, the encoding, bits per
  // pixel, and the last column and row (w - 1, h - 1) at 8 and 10. The plane count is at 65 and
  // the bytes per line at 66. The window's starting corner is left at zero.
  Bytes f(128, 0);
  f[0] = 0x0A;
  f[1] = 5;
  f[2] = (uint8_t)encoding;
  f[3] = (uint8_t)bits;
  put_u16(&f[8], (uint32_t)(w - 1));
  put_u16(&f[10], (uint32_t)(h - 1));
  f[65] = (uint8_t)planes;
  put_u16(&f[66], (uint32_t)w);
  return f;
}

TEST(PcxParser, VariantsAreNamed) {
  struct Case {
    const char *what;
    Bytes bytes;
    ParseFault fault;
    const char *text;
  };
  // The two pixels 5 and 6 are below 0xC0, so they are stored as literal bytes, not as runs. The
  // 0x0C byte and 768 palette bytes follow them.
  Bytes whole = pcx_header(2, 1);
  whole.insert(whole.end(), {5, 6, 0x0C});
  whole.resize(whole.size() + 768, 40);
  Bytes short_lines = whole;
  // One byte per line cannot hold two pixels, so the lines are shorter than the picture.
  put_u16(&short_lines[66], 1);
  const Case cases[] = {
      {"24-bit", pcx_header(4, 4, 8, 3), PARSE_UNSUPPORTED, "not supported: 24-bit PCX (only 8-bit, one plane)"},
      {"4-plane", pcx_header(4, 4, 1, 4), PARSE_UNSUPPORTED, "not supported: 4-plane PCX (only 8-bit, one plane)"},
      {"uncompressed", pcx_header(4, 4, 8, 1, 0), PARSE_UNSUPPORTED,
       "not supported: uncompressed PCX (only run-length encoded)"},
      {"not a PCX", Bytes(200, 'z'), PARSE_WRONG_KIND, "not a PCX file"},
      {"lines shorter than the picture", short_lines, PARSE_BAD_SIZE, "PCX whose lines are shorter than the picture"},
      {"no palette", Bytes(whole.begin(), whole.begin() + 131), PARSE_TRUNCATED,
       "PCX shorter than its picture and palette"},
  };
  PcxInfo info;
  ParseWhy why;
  for (const Case &c : cases) {
    EXPECT_FALSE(parse_pcx(c.bytes.data(), c.bytes.size(), &info, &why)) << c.what;
    EXPECT_EQ(why.fault, c.fault) << c.what;
    EXPECT_STREQ(why.text, c.text) << c.what;
  }
  ASSERT_TRUE(parse_pcx(whole.data(), whole.size(), &info, &why));
  EXPECT_EQ(info.width, 2);
  EXPECT_EQ(info.height, 1);
  uint8_t px[2], pal[768];
  ASSERT_TRUE(descomprime_PCX(whole.data(), whole.size(), info, px, pal));
  EXPECT_EQ(px[0], 5);
  EXPECT_EQ(px[1], 6);
  // Palette bytes are divided by four, so 40 becomes 10.
  EXPECT_EQ(pal[767], 10);
}

// ---------------------------------------------------------------------------
// Palettes

TEST(PalParser, EveryKindThatCarriesAPalette) {
  struct Case {
    const char *magic;
    size_t at;
  };
  // The palette follows the 8-byte magic in pal, fpg and fnt files, and sits at offset 48 in map
  // files. Losing its last byte is truncation.
  const Case kinds[] = {{"pal", 8}, {"fpg", 8}, {"fnt", 8}, {"map", 48}};
  for (const Case &k : kinds) {
    Bytes f(k.at + 768, 0);
    memcpy(f.data(), k.magic, 3);
    memcpy(&f[3], "\x1A\x0D\x0A\x00", 4);
    for (int i = 0; i < 768; i++) f[k.at + i] = (uint8_t)(i % 61);
    uint8_t pal[768];
    ParseWhy why;
    ASSERT_TRUE(parse_pal(f.data(), f.size(), pal, &why)) << k.magic;
    EXPECT_EQ(pal[0], 0) << k.magic;
    EXPECT_EQ(pal[767], 767 % 61) << k.magic;
    EXPECT_FALSE(parse_pal(f.data(), f.size() - 1, pal, &why)) << k.magic;
    EXPECT_EQ(why.fault, PARSE_TRUNCATED) << k.magic;
  }
  // For a PCX the palette is taken from the file's last 768 bytes. No 0x0C byte comes before them
  // here, yet the file is accepted. 252 / 4 gives 63.
  Bytes pcx = pcx_header(1, 1);
  pcx.resize(128 + 768, 0);
  pcx.back() = 252;
  uint8_t pal[768];
  ParseWhy why;
  ASSERT_TRUE(parse_pal(pcx.data(), pcx.size(), pal, &why));
  EXPECT_EQ(pal[767], 63);
  EXPECT_FALSE(parse_pal(pcx.data(), pcx.size() - 1, pal, &why));
  EXPECT_FALSE(parse_pal((const uint8_t *)"hello", 5, pal, &why));
  EXPECT_EQ(why.fault, PARSE_WRONG_KIND);
}

}  // namespace
