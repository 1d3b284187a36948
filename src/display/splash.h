// The start-up picture: 320 x 200 pixels saying that the game is made with
// this engine, held as a Windows BMP file image (32 bits per pixel,
// bit-field encoding, 138-byte header, 256138 bytes).
#pragma once
#include <cstdint>
#include <vector>

constexpr int SPLASH_WIDTH = 320, SPLASH_HEIGHT = 200;
constexpr int SPLASH_HEADER_BYTES = 138;
constexpr int SPLASH_FILE_BYTES = SPLASH_HEADER_BYTES + SPLASH_WIDTH * SPLASH_HEIGHT * 4;

// The picture's file image, built once on first use.
const std::vector<uint8_t> &madewithsplash();
// Colour of a pixel of the picture as 0xRRGGBB (x, y from the top left).
uint32_t splash_pixel(int x, int y);
