// encode over memory, and the encode and compress built-ins over files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/coded_files.h"
#include "support/resource_fixture.h"
#include "support/run.h"
#include "vm/coder.h"
#include "vm/mem.h"

namespace {

// Signature that starts every enciphered file: the tests expect these 8 bytes first, then the
// enciphered body.
const std::string ENC_SIG("dj!\x1a\x0d\x0a\xff\x00", 8);
// Signature that starts every compressed file, followed by a 4-byte length and the zlib stream.
const std::string ZX_SIG("zx!\x1a\x0d\x0a\xff\x00", 8);

// The byte generator written out from its rule, apart from the engine's.
struct Generator {
  // Bytes 0..126 are the pool the stream is drawn from; byte 127 holds the current index, kept
  // below 128.
  uint8_t s[128];
  Generator(uint32_t n, const std::string &key) {
    // The seed word is repeated low byte first over all 128 bytes: n = 0x01020304 gives 4, 3, 2,
    // 1, 4, 3, ...
    for (int i = 0; i < 128; i++) s[i] = (uint8_t)(n >> (8 * (i % 4)));
    // The key is mixed into at most the first 127 bytes, so it never reaches the index byte
    // directly; an empty key leaves the seed as it is.
    for (size_t i = 0; i < key.size() && i < 127; i++) s[i] ^= (uint8_t)key[i];
    // Masking keeps the starting index inside the 128-byte state.
    s[127] &= 127;
    for (int i = 0; i < CODER_WARMUP; i++) step();
  }
  // Each step reads the pool at the current index, picks the next index from it and writes the
  // output byte back there. For example, s[127] = 3 and s[3] = 10 give j = 13 and v = (3 + s[13] +
  // 1) % 256.
  uint8_t step() {
    int a = s[127];
    int j = (a + s[a]) % 128;
    // Index 127 is folded to 0 so an output byte never overwrites the index byte.
    if (j == 127) j = 0;
    s[127] = (uint8_t)j;
    uint8_t v = (uint8_t)((a + s[j] + 1) % 256);
    s[j] = v;
    return v;
  }
  // XOR with the stream, so applying a fresh generator with the same seed and key twice gives back
  // the input.
  std::string apply(std::string data) {
    for (char &c : data) c = (char)(c ^ step());
    return data;
  }
};

std::string zlib_compress(const std::string &data) {
  // compressBound is zlib's worst-case size; the string is trimmed to the length compress reports.
  uLongf n = compressBound(data.size());
  std::string out(n, 0);
  compress(reinterpret_cast<Bytef *>(&out[0]), &n, reinterpret_cast<const Bytef *>(data.data()), data.size());
  out.resize(n);
  return out;
}

std::string random_bytes(size_t n, unsigned seed) {
  // A fixed seed makes the noise the same on every run, so incompressibility is reproducible.
  std::mt19937 rng(seed);
  std::string s(n, 0);
  for (char &c : s) c = (char)(rng() & 255);
  return s;
}

class Coded : public ResourceFixture {
 protected:
  std::string file(const std::string &path) { return read_file(dir + "/" + path); }
  void put(const std::string &path, const std::string &data) { write_file(dir, path, data); }
  // The names in the directory, sorted by bytes (temporary files included).
  std::vector<std::string> names(const std::string &sub = "") { return dir_names(dir + "/" + sub); }
  // Reads n raw bytes starting at memory word `word`, four bytes per word.
  std::string bytes_at(int32_t word, size_t n) { return std::string(reinterpret_cast<char *>(memb + 4 * word), n); }
};

// ---------------------------------------------------------------------------
// encode

TEST_F(Coded, EncodeXorsTheWordsWithTheKeyStream) {
  // 20 bytes fill exactly 5 words, the count passed to encode.
  const std::string plain = "twenty bytes of data";
  memcpy(memb + 4 * 5000, plain.data(), 20);
  EXPECT_EQ(call(bi_encode, {5000, 5, name("secret")}), 1);
  // In memory the stream is seeded with the word count (5) plus CODER_OFFSET_MEMORY.
  std::string expected = Generator(5 + CODER_OFFSET_MEMORY, "secret").apply(plain);
  EXPECT_EQ(bytes_at(5000, 20), expected);
  // Encoding again with the same key XORs the same stream back out.
  EXPECT_EQ(call(bi_encode, {5000, 5, name("secret")}), 1);
  EXPECT_EQ(bytes_at(5000, 20), plain);
}

// The seed uses only the count and the key, so fixed addresses and a malloc block all get the same
// bytes.
TEST_F(Coded, TheKeyStreamDoesNotDependOnTheAddress) {
  const std::string plain = "same words, two places..";
  int32_t block = call(bi_malloc, {6});
  for (int32_t at : {5000, 7001, block}) {
    memcpy(memb + 4 * at, plain.data(), 24);
    EXPECT_EQ(call(bi_encode, {at, 6, name("k")}), 1);
    EXPECT_EQ(bytes_at(at, 24), Generator(6 + CODER_OFFSET_MEMORY, "k").apply(plain)) << at;
  }
}

TEST_F(Coded, EncodeChecksItsRange) {
  mem[5000] = 1234;
  // A count of 0 succeeds and touches nothing.
  EXPECT_EQ(call(bi_encode, {5000, 0, name("k")}), 1);
  EXPECT_EQ(mem[5000], 1234);
  // Ranges that run past the end, a negative count, a negative start and a start beyond memory.
  const std::pair<int32_t, int32_t> bad[] = {{0, 1}, {kImemMax - 1, 2}, {5000, -1}, {-3, 1}, {kImemMax + 5, 1}};
  for (const auto &range : bad) {
    int32_t at = range.first, count = range.second;
    EXPECT_EQ(error_of([&] { call(bi_encode, {at, count, name("k")}); }), 182) << at << " " << count;
    // With error 182 ignored, the call returns 0 instead.
    EXPECT_EQ(ignoring(182, bi_encode, {at, count, name("k")}), 0);
  }
  // The very last word alone is still in range.
  EXPECT_EQ(call(bi_encode, {kImemMax - 1, 1, name("k")}), 1);
}

// ---------------------------------------------------------------------------
// encode_file, decode_file

TEST_F(Coded, EncodedFilesCarryTheSignatureAndTheKeyStream) {
  const std::string plain = "level 3: 1200 points\n";
  put("level.dat", plain);
  EXPECT_EQ(call(bi_encode_file, {name("level.dat"), name("pw")}), 1);
  // Files are seeded with their byte length (21) plus CODER_OFFSET_FILE, not a word count.
  Generator g((uint32_t)plain.size() + CODER_OFFSET_FILE, "pw");
  EXPECT_EQ(file("level.dat"), ENC_SIG + g.apply(plain));
  // Already enciphered: left alone.
  EXPECT_EQ(call(bi_encode_file, {name("level.dat"), name("pw")}), 1);
  // The expected value is rebuilt because g's state has already advanced.
  EXPECT_EQ(file("level.dat"), ENC_SIG + Generator((uint32_t)plain.size() + CODER_OFFSET_FILE, "pw").apply(plain));
  EXPECT_EQ(call(bi_decode_file, {name("level.dat"), name("pw")}), 1);
  EXPECT_EQ(file("level.dat"), plain);
  // A plain file is not deciphered.
  EXPECT_EQ(call(bi_decode_file, {name("level.dat"), name("pw")}), 1);
  EXPECT_EQ(file("level.dat"), plain);
  // Only the file itself remains: no temporary name is left behind.
  EXPECT_EQ(names(), std::vector<std::string>{"level.dat"});
}

TEST_F(Coded, PatternsWorkInTheirOwnDirectory) {
  mkdir("sub", 0777);
  put("sub/a.dat", "aaaa");
  put("sub/B.DAT", "bbbb");
  put("sub/c.txt", "cccc");
  put("top.dat", "tttt");
  // *.dat matches B.DAT too, so the match ignores case; it looks only in sub, not at top.dat, and
  // skips c.txt.
  EXPECT_EQ(call(bi_encode_file, {name("sub/*.dat"), name("k")}), 1);
  EXPECT_EQ(file("sub/a.dat").substr(0, 8), ENC_SIG);
  EXPECT_EQ(file("sub/B.DAT").substr(0, 8), ENC_SIG);
  EXPECT_EQ(file("sub/c.txt"), "cccc");
  EXPECT_EQ(file("top.dat"), "tttt");
  // A backslash separator and an upper-case pattern find the same files.
  EXPECT_EQ(call(bi_decode_file, {name("sub\\*.DAT"), name("k")}), 1);
  EXPECT_EQ(file("sub/a.dat"), "aaaa");
  EXPECT_EQ(file("sub/B.DAT"), "bbbb");
}

TEST_F(Coded, EmptyFilesAndEmptyKeys) {
  put("empty.dat", "");
  EXPECT_EQ(call(bi_encode_file, {name("empty.dat"), name("")}), 1);
  // Even an empty body gets the signature, and an empty key is accepted.
  EXPECT_EQ(file("empty.dat"), ENC_SIG);
  EXPECT_EQ(call(bi_decode_file, {name("empty.dat"), name("")}), 1);
  EXPECT_EQ(file("empty.dat"), "");
}

TEST_F(Coded, TemporaryNames) {
  const std::pair<const char *, const char *> cases[] = {
      {"dir/name.ext", "dir/namedj!"}, {"noext", "noextdj!"}, {"a.b.c", "adj!"}, {"x/.hidden", "x/dj!"}};
  for (auto [path, temp] : cases) {
    char out[64];
    coded_temp_name(path, "dj!", out, sizeof out);
    EXPECT_STREQ(out, temp);
  }
}

TEST_F(Coded, AFileOfTheTemporaryNameIsNeverTouched) {
  put("save.dat", "content");
  // Files already using the temporary names of encoding ("dj!") and of compressing ("ZX!").
  put("savedj!", "mine");
  put("saveZX!", "also mine");
  EXPECT_EQ(call(bi_encode_file, {name("save.dat"), name("k")}), 1);
  EXPECT_EQ(file("savedj!"), "mine");
  EXPECT_EQ(file("save.dat").substr(0, 8), ENC_SIG);
  put("big.dat", text_of(5000));
  put("bigZX!", "also mine");
  EXPECT_EQ(call(bi_compress_file, {name("big.dat")}), 1);
  EXPECT_EQ(file("bigZX!"), "also mine");
  EXPECT_EQ(file("big.dat").substr(0, 8), ZX_SIG);
  // Byte order puts upper-case "ZX!" before lower-case "dj!".
  EXPECT_EQ(names(), (std::vector<std::string>{"big.dat", "bigZX!", "save.dat", "saveZX!", "savedj!"}));
}

TEST_F(Coded, AFileThatVanishedIsError105AndTheRestGoOn) {
  put("a.dat", "aaaa");
  put("c.dat", "cccc");
  // The pattern lists the dangling link, but reading it fails.
  ASSERT_EQ(symlink("nowhere", "b.dat"), 0);  // listed, but gone when read
  EXPECT_EQ(error_of([&] { call(bi_encode_file, {name("*.dat"), name("k")}); }), 105);
  put("a.dat", "aaaa");
  // With 105 ignored, the run continues after the link, so c.dat is enciphered too.
  EXPECT_EQ(ignoring(105, bi_encode_file, {name("*.dat"), name("k")}), 0);
  EXPECT_EQ(file("a.dat").substr(0, 8), ENC_SIG);
  EXPECT_EQ(file("c.dat").substr(0, 8), ENC_SIG);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.dat", "b.dat", "c.dat"}));
}

// ---------------------------------------------------------------------------
// compress_file, uncompress_file

TEST_F(Coded, CompressedFilesHoldTheLengthAndOneZlibStream) {
  const std::string plain = text_of(10000);
  put("story.txt", plain);
  EXPECT_EQ(call(bi_compress_file, {name("story.txt")}), 1);
  // Layout: signature, original length 10000 as 4 little-endian bytes, then zlib's default
  // compress output.
  EXPECT_EQ(file("story.txt"), ZX_SIG + le32(10000) + zlib_compress(plain));
  EXPECT_EQ(call(bi_compress_file, {name("story.txt")}), 1);  // already compressed
  EXPECT_EQ(file("story.txt"), ZX_SIG + le32(10000) + zlib_compress(plain));
  EXPECT_EQ(call(bi_uncompress_file, {name("story.txt")}), 1);
  EXPECT_EQ(file("story.txt"), plain);
  EXPECT_EQ(call(bi_uncompress_file, {name("story.txt")}), 1);  // a plain file
  EXPECT_EQ(file("story.txt"), plain);
  EXPECT_EQ(names(), std::vector<std::string>{"story.txt"});
}

// Header cost is 8 signature bytes plus 4 length bytes; compression is kept only when the stream
// beats that.
TEST_F(Coded, SmallAndIncompressibleFilesStayAsTheyAre) {
  // The stream must be shorter than the content minus 12 bytes.
  const std::string noise = random_bytes(4000, 7);
  const std::string cases[] = {"", "tiny", std::string(20, 'a'), noise};
  for (const std::string &plain : cases) {
    put("f.bin", plain);
    EXPECT_EQ(call(bi_compress_file, {name("f.bin")}), 1);
    EXPECT_EQ(file("f.bin"), plain) << plain.size();
  }
  // Where the gain is just enough.
  std::string gain = std::string(40, 'a');
  // 40 bytes need a stream under 28 bytes.
  ASSERT_LT(zlib_compress(gain).size(), gain.size() - 12);
  put("f.bin", gain);
  EXPECT_EQ(call(bi_compress_file, {name("f.bin")}), 1);
  EXPECT_EQ(file("f.bin"), ZX_SIG + le32(40) + zlib_compress(gain));
}

TEST_F(Coded, DamagedCompressedFilesAreError100AndStayAsTheyAre) {
  const std::string plain = text_of(3000);
  const std::string z = zlib_compress(plain);
  const std::string cases[] = {
      ZX_SIG + le32(2999) + z,                     // inflates to more than it claims
      ZX_SIG + le32(3001) + z,                     // to less
      ZX_SIG + le32(0xFFFFFFFF) + z,               // a length no stream that short gives
      ZX_SIG + le32(3000) + z.substr(0, z.size() / 2),  // ends early
      ZX_SIG + "\x01\x02",                         // no room for the length
      ZX_SIG + le32(3000) + "not zlib at all",
  };
  // Each bad body must raise 100 and leave the file byte for byte.
  for (const std::string &bad : cases) {
    put("bad.zx", bad);
    EXPECT_EQ(error_of([&] { call(bi_uncompress_file, {name("bad.zx")}); }), 100);
    EXPECT_EQ(ignoring(100, bi_uncompress_file, {name("bad.zx")}), 0);
    EXPECT_EQ(file("bad.zx"), bad);
  }
  put("good.zx", ZX_SIG + le32(3000) + z);
  // The bad file is skipped under the ignored error while the good one matching *.zx is still
  // restored.
  EXPECT_EQ(ignoring(100, bi_uncompress_file, {name("*.zx")}), 0);
  EXPECT_EQ(file("good.zx"), plain);
  EXPECT_EQ(names(), (std::vector<std::string>{"bad.zx", "good.zx"}));
}

TEST_F(Coded, EncodeAndCompressTogether) {
  const std::string plain = text_of(2000);
  put("both.dat", plain);
  EXPECT_EQ(call(bi_compress_file, {name("both.dat")}), 1);
  EXPECT_EQ(call(bi_encode_file, {name("both.dat"), name("key")}), 1);
  // After enciphering, the file no longer starts with the compression signature, so uncompressing
  // leaves it alone; decode must come first.
  EXPECT_EQ(call(bi_uncompress_file, {name("both.dat")}), 1);  // enciphered: no signature
  EXPECT_EQ(call(bi_decode_file, {name("both.dat"), name("key")}), 1);
  EXPECT_EQ(call(bi_uncompress_file, {name("both.dat")}), 1);
  EXPECT_EQ(file("both.dat"), plain);
}

TEST_F(Coded, RewritesKeepTheFilesPermissions) {
  put("ro.dat", text_of(500));
  // The rewrite goes through a temporary file, yet the original mode 0640 must survive.
  ASSERT_EQ(chmod("ro.dat", 0640), 0);
  EXPECT_EQ(call(bi_compress_file, {name("ro.dat")}), 1);
  struct stat st;
  ASSERT_EQ(stat("ro.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
