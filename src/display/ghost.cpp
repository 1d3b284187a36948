// The translucency table.
//
// The search a pair of colours makes depends only on the cube of their
// mix: which cubes are visited, and in which order their colours are
// examined, is fixed by the cube's occupancy and its neighbours'. So
// init_ghost lays out, once per palette, each cube's whole candidate
// sequence as flat arrays, and drops from it every colour that cannot win
// for any target inside that cube (some other candidate's farthest distance
// from the cube is below its nearest). Each of the 32640 searches of
// crear_ghost is then one branch-free minimum over a short array: the key
// distance * 256 + position makes the first candidate at the smallest
// distance win, as the search order requires. The result is exactly that of
// the full cube search. Squares are multiplied out: on current processors
// that is cheaper than a table of squares.
#include "display/ghost.h"

#include <cstdint>
#include <cstring>

#include "display/palette.h"

static uint8_t ghost_storage[512 + 65536];
uint8_t *ghost = ghost_storage + 512;

namespace {

struct Candidate {
  uint8_t r, g, b, colour;
};

constexpr int CUBES = 512;
// Room for every cube's sequence: a cube's own colours and its neighbours'
// are distinct colours, so no sequence is longer than 256, nor than 128
// when it is the even colours.
constexpr int MAX_CANDIDATES = CUBES * 256;

// Candidate sequences, structure of arrays: levels and colour number.
uint8_t cand_r[MAX_CANDIDATES], cand_g[MAX_CANDIDATES], cand_b[MAX_CANDIDATES];
uint8_t cand_colour[MAX_CANDIDATES];
int32_t cube_start[CUBES];  // first candidate of each cube's sequence
int32_t cube_count[CUBES];  // its length, 1..256

// Colours of each cube, highest colour first (the order a search meets them).
uint8_t members[256];
int32_t member_start[CUBES + 1];

// Components as 6-bit levels (bytes above 63 wrap, as their times-4 offsets
// do in a byte).
inline Candidate colour_at(int c) {
  return Candidate{(uint8_t)(paleta[3 * c] & 63), (uint8_t)(paleta[3 * c + 1] & 63),
                   (uint8_t)(paleta[3 * c + 2] & 63), (uint8_t)c};
}

inline int cube_of(int r, int g, int b) { return (r >> 3) * 64 + (g >> 3) * 8 + (b >> 3); }

// Appends the colours of cube (x, y, z), if it exists, to seq; returns how many.
int append_cube(int x, int y, int z, uint8_t *seq, int *n) {
  if (x < 0 || x > 7 || y < 0 || y > 7 || z < 0 || z > 7) return 0;
  int k = x * 64 + y * 8 + z;
  for (int i = member_start[k]; i < member_start[k + 1]; i++) seq[(*n)++] = members[i];
  return member_start[k + 1] - member_start[k];
}

// The colours a search from a target in cube k examines, in order.
int search_sequence(int k, uint8_t seq[256]) {
  int x = k >> 6, y = (k >> 3) & 7, z = k & 7, n = 0;
  int seen = append_cube(x, y, z, seq, &n);
  if (seen < 2) {
    seen += append_cube(x - 1, y, z, seq, &n);
    seen += append_cube(x + 1, y, z, seq, &n);
    seen += append_cube(x, y - 1, z, seq, &n);
    seen += append_cube(x, y + 1, z, seq, &n);
    seen += append_cube(x, y, z - 1, seq, &n);
    seen += append_cube(x, y, z + 1, seq, &n);
    if (seen < 3) {
      int dx = x == 0 ? 1 : -1, dy = y == 0 ? 1 : -1, dz = z == 0 ? 1 : -1;
      append_cube(x + dx, y + dy, z, seq, &n);
      append_cube(x + dx, y, z + dz, seq, &n);
      append_cube(x, y + dy, z + dz, seq, &n);
    }
  }
  if (n == 0)
    for (int c = 0; c < 256; c += 2) seq[n++] = (uint8_t)c;
  return n;
}

// Nearest and farthest squared distance from a level to levels lo..lo+7.
inline int near2(int v, int lo) {
  int d = v < lo ? lo - v : v > lo + 7 ? v - lo - 7 : 0;
  return d * d;
}
inline int far2(int v, int lo) {
  int d = v - lo > lo + 7 - v ? v - lo : lo + 7 - v;
  return d * d;
}

// Stores cube k's sequence without the colours that lose to another one for
// every target in the cube.
void store_sequence(int k, const uint8_t *seq, int n, int32_t at) {
  int lo[3] = {(k >> 6) * 8, ((k >> 3) & 7) * 8, (k & 7) * 8};
  int nearest[256];
  int bound = INT32_MAX;  // the smallest farthest distance of any candidate
  for (int i = 0; i < n; i++) {
    Candidate c = colour_at(seq[i]);
    nearest[i] = near2(c.r, lo[0]) + near2(c.g, lo[1]) + near2(c.b, lo[2]);
    int farthest = far2(c.r, lo[0]) + far2(c.g, lo[1]) + far2(c.b, lo[2]);
    if (farthest < bound) bound = farthest;
  }
  int32_t m = at;
  for (int i = 0; i < n; i++) {
    if (nearest[i] > bound) continue;
    Candidate c = colour_at(seq[i]);
    cand_r[m] = c.r;
    cand_g[m] = c.g;
    cand_b[m] = c.b;
    cand_colour[m] = c.colour;
    m++;
  }
  cube_start[k] = at;
  cube_count[k] = m - at;
}

}  // namespace

void init_ghost() {
  // Counting sort of the colours by cube, highest colour first within a cube.
  int32_t count[CUBES] = {};
  int cube[256];
  for (int c = 0; c < 256; c++) {
    Candidate p = colour_at(c);
    cube[c] = cube_of(p.r, p.g, p.b);
    count[cube[c]]++;
  }
  member_start[0] = 0;
  for (int k = 0; k < CUBES; k++) member_start[k + 1] = member_start[k] + count[k];
  int32_t fill[CUBES];
  memcpy(fill, member_start, sizeof fill);
  for (int c = 255; c >= 0; c--) members[fill[cube[c]]++] = (uint8_t)c;

  int32_t at = 0;
  for (int k = 0; k < CUBES; k++) {
    uint8_t seq[256];
    int n = search_sequence(k, seq);
    store_sequence(k, seq, n, at);
    at += cube_count[k];
  }
}

void crear_ghost() {
  Candidate pal[256];
  for (int c = 0; c < 256; c++) pal[c] = colour_at(c);
  for (int a = 255; a >= 1; a--) {
    for (int b = 0; b < a; b++) {
      int tr = (pal[a].r + pal[b].r) >> 1;
      int tg = (pal[a].g + pal[b].g) >> 1;
      int tb = (pal[a].b + pal[b].b) >> 1;
      int k = cube_of(tr, tg, tb);
      const int32_t start = cube_start[k], count = cube_count[k];
      const uint8_t *r = cand_r + start, *g = cand_g + start, *bl = cand_b + start;
      int32_t best = INT32_MAX;
      for (int32_t i = 0; i < count; i++) {
        int32_t dr = tr - r[i], dg = tg - g[i], db = tb - bl[i];
        int32_t key = (dr * dr + dg * dg + db * db) << 8 | i;
        best = key < best ? key : best;
      }
      uint8_t found = cand_colour[start + (best & 255)];
      ghost[a * 256 + b] = ghost[b * 256 + a] = found;
    }
  }
  for (int i = 0; i < 256; i++) {
    ghost[i * 256 + i] = (uint8_t)i;
    ghost[i] = (uint8_t)i;
  }
}

void rebuild_ghost() {
  init_ghost();
  crear_ghost();
}
