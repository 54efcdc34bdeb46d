// framebuffer.cpp: the frame buffer, palettes, blits and shade mask; drawn into by every screen.
#include "gfx/framebuffer.h"

#include <cstring>

FrameBuffer frameBuffer = {};
Palette basePalette = {};
Palette shadePalette = {};
uint8_t shadeMask[2400] = {};

static constexpr uint32_t baseColours[16] = {
    0x1063, 0x4126, 0x31AD, 0x4A49, 0x8266, 0x3324, 0xD229, 0x738C,
    0x5BF9, 0xD3E5, 0x84B4, 0x6D45, 0xD553, 0x6E19, 0xDEAB, 0xDF7A};
static constexpr uint32_t shadeColours[16] = {
    0x1063, 0x1063, 0x1063, 0x1063, 0x4126, 0x1063, 0x4126, 0x4A49,
    0x31AD, 0x8266, 0x4A49, 0x3324, 0x8266, 0x31AD, 0x738C, 0x4A49};

void fillPalettes() {
  for (int i = 0; i < 16; i++) {
    basePalette[i] = baseColours[i];
    shadePalette[i] = shadeColours[i];
  }
}

void blitPacked(int x, int y, int width, int height, const uint8_t* art, uint16_t colourKey) {
  for (int k = 0; k < height / 2; k++) {
    // The unsigned comparisons clip both edges of an axis with one test.
    unsigned upperRow = unsigned(y + 2 * k);
    unsigned lowerRow = upperRow + 1;
    for (int c = 0; c < width; c++) {
      uint8_t byte = art[k * width + c];
      unsigned column = unsigned(x + c);
      if (column >= unsigned(ScreenWidth)) continue;
      uint16_t upper = uint16_t(basePalette[byte >> 4]);
      if (upper != colourKey && upperRow < unsigned(ScreenHeight))
        frameBuffer[upperRow * ScreenWidth + column] = upper;
      uint16_t lower = uint16_t(basePalette[byte & 0x0F]);
      if (lower != colourKey && lowerRow < unsigned(ScreenHeight))
        frameBuffer[lowerRow * ScreenWidth + column] = lower;
    }
  }
}

void blitSprite8(int x, int y, const uint8_t* art, uint16_t colourKey) {
  blitPacked(x, y, 8, 8, art, colourKey);
}
void blitSprite16(int x, int y, const uint8_t* art, uint16_t colourKey) {
  blitPacked(x, y, 16, 16, art, colourKey);
}
void blitSprite24(int x, int y, const uint8_t* art, uint16_t colourKey) {
  blitPacked(x, y, 24, 24, art, colourKey);
}

void blitPicture80(const uint8_t* art) {
  for (int k = 0; k < 40; k++) {
    for (int c = 0; c < 80; c++) {
      uint8_t byte = art[k * 80 + c];
      frameBuffer[(10 + 2 * k) * ScreenWidth + 40 + c] = uint16_t(basePalette[byte >> 4]);
      frameBuffer[(11 + 2 * k) * ScreenWidth + 40 + c] = uint16_t(basePalette[byte & 0x0F]);
    }
  }
}

void paintBits(int x, int y, int width, int height, const uint8_t* bits, uint16_t colour) {
  for (int band = 0; band < height / 8; band++) {
    for (int c = 0; c < width; c++) {
      uint8_t byte = bits[band * width + c];
      if (byte == 0) continue;
      for (int k = 0; k < 8; k++)
        if (byte & (1u << k)) putPixel(x + c, y + 8 * band + k, colour);
    }
  }
}

void shadeBits(int x, int y, int width, int height, const uint8_t* bits) {
  for (int band = 0; band < height / 8; band++) {
    for (int c = 0; c < width; c++) {
      uint8_t byte = bits[band * width + c];
      if (byte == 0) continue;
      for (int k = 0; k < 8; k++)
        if (byte & (1u << k)) setShadeBit(x + c, y + 8 * band + k);
    }
  }
}

void clearShadeMask() { std::memset(shadeMask, 0, sizeof shadeMask); }

// A direct table from RGB565 to its shaded colour would be 128 KB; the palette search
// of 16 entries gives the same pixels, so it is done only for marked pixels.
static inline uint16_t shadeOf(uint16_t p) {
  for (int i = 0; i < 16; i++)
    if (p == uint16_t(basePalette[i])) return uint16_t(shadePalette[i]);
  return p;
}

void applyShadeMask() {
  for (int band = 0; band < 15; band++) {
    const uint8_t* row = shadeMask + band * ScreenWidth;
    for (int x = 0; x < ScreenWidth; x++) {
      uint8_t m = row[x];
      if (m == 0) continue;
      for (int k = 0; k < 8; k++) {
        if (m & (1u << k)) {
          uint16_t& p = frameBuffer[(8 * band + k) * ScreenWidth + x];
          p = shadeOf(p);
        }
      }
    }
  }
}

void clearFrame() {
  uint16_t c = uint16_t(basePalette[0]);
  for (int i = 0; i < ScreenWidth * ScreenHeight; i++) frameBuffer[i] = c;
}
