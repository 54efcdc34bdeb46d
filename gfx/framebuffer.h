// framebuffer.h: the 160 x 120 RGB565 picture every screen draws into, the two palettes,
// the packed 4-bit sprite blits with their colour key, and the one-bit shade mask.
#pragma once
#include <cstdint>

constexpr int ScreenWidth = 160;   // logical pixels
constexpr int ScreenHeight = 120;

typedef uint16_t FrameBuffer[ScreenWidth * ScreenHeight];
typedef uint32_t Palette[16];

extern FrameBuffer frameBuffer;    // row-major, pixel (x, y) at y * 160 + x
extern Palette basePalette;
extern Palette shadePalette;
extern uint8_t shadeMask[2400];    // 15 bands of 160 column bytes, bit k = row 8 * band + k

// False while nothing will read this frame's picture (a verification's frames before its
// last): every write of a pixel is skipped, and nothing else is. The shade mask, the random
// draws and every state a drawing function keeps go on exactly as when the picture is drawn.
extern bool pictureWanted;
// Set between frames only. Turning pictures on clears the frame buffer, as the clears of the
// frames drawn without a picture would have left it.
void setPictureWanted(bool wanted);

// Called once at start-up, before the first presentation.
void fillPalettes();

// Packed art: two vertically adjacent pixels per byte, high nibble on top. Pixels whose
// looked-up colour equals colourKey are skipped; clipping is per pixel.
void blitPacked(int x, int y, int width, int height, const uint8_t* art, uint16_t colourKey);
void blitSprite8(int x, int y, const uint8_t* art, uint16_t colourKey);
void blitSprite16(int x, int y, const uint8_t* art, uint16_t colourKey);
void blitSprite24(int x, int y, const uint8_t* art, uint16_t colourKey);
// An opaque 80 x 80 picture at x 40..119, y 10..89.
void blitPicture80(const uint8_t* art);

// One-bit pictures (bands of 8 rows, one byte per column): set bits painted in colour.
void paintBits(int x, int y, int width, int height, const uint8_t* bits, uint16_t colour);
inline void setShadeBit(int x, int y) {
  if (unsigned(x) < unsigned(ScreenWidth) && unsigned(y) < unsigned(ScreenHeight))
    shadeMask[(y >> 3) * ScreenWidth + x] |= uint8_t(1u << (y & 7));
}

void clearShadeMask();
// Darkens every marked pixel once through shadePalette; pixels of no base colour stay.
void applyShadeMask();
// Every pixel := basePalette[0]; run by the main loop after each presentation.
void clearFrame();

inline uint16_t paletteColour(int index) { return uint16_t(basePalette[index & 15]); }
inline void putPixel(int x, int y, uint16_t colour) {
  if (pictureWanted && unsigned(x) < unsigned(ScreenWidth) && unsigned(y) < unsigned(ScreenHeight))
    frameBuffer[y * ScreenWidth + x] = colour;
}

// The 8-bit red, green and blue of an RGB565 pixel, each channel widened by repeating its top
// bits: how pictures of the frame buffer are written outside the game (files, the page).
struct Rgb8 {
  uint8_t r, g, b;
};
inline Rgb8 rgbOf565(uint16_t p) {
  const int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
  return {uint8_t((r << 3) | (r >> 2)), uint8_t((g << 2) | (g >> 4)),
          uint8_t((b << 3) | (b >> 2))};
}
