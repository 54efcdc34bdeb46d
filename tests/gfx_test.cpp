// gfx_test.cpp: blit clipping and colour key, the shade mask, glyphs, text and numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assets/font.h"
#include "gfx/framebuffer.h"
#include "gfx/text.h"

namespace {

constexpr uint16_t Clear = 0x1063;
constexpr uint16_t Key = 0x31AD;

class Gfx : public ::testing::Test {
 protected:
  void SetUp() override {
    fillPalettes();
    clearFrame();
    clearShadeMask();
  }
  void TearDown() override { setPictureWanted(true); }
  static uint16_t at(int x, int y) { return frameBuffer[y * ScreenWidth + x]; }
  static int countNot(uint16_t colour) {
    int n = 0;
    for (uint16_t p : frameBuffer) n += p != colour;
    return n;
  }
};

// A 16 x 16 sprite whose column c is colour index (c % 13) + 3 on every row, so each
// drawn pixel tells which art column it came from.
void columnSprite(uint8_t* art) {
  for (int k = 0; k < 8; k++)
    for (int c = 0; c < 16; c++) {
      uint8_t i = uint8_t(c % 13 + 3);
      art[k * 16 + c] = uint8_t(i << 4 | i);
    }
}

TEST_F(Gfx, SpriteClipsOnAllFourEdges) {
  uint8_t art[128];
  columnSprite(art);
  blitSprite16(-8, 0, art, Key);  // only art columns 8..15, at picture columns 0..7
  for (int x = 0; x < 8; x++) EXPECT_EQ(at(x, 0), basePalette[(x + 8) % 13 + 3]) << x;
  EXPECT_EQ(countNot(Clear), 8 * 16);

  clearFrame();
  blitSprite16(150, 0, art, Key);  // only art columns 0..9
  EXPECT_EQ(at(159, 15), basePalette[9 % 13 + 3]);
  EXPECT_EQ(countNot(Clear), 10 * 16);

  clearFrame();
  blitSprite16(0, 119, art, Key);  // only the upper row of double row 0, on row 119
  EXPECT_EQ(countNot(Clear), 16);
  EXPECT_EQ(at(0, 119), basePalette[3]);

  clearFrame();
  uint8_t small[32];
  for (int i = 0; i < 32; i++) small[i] = 0x3B;  // upper grey, lower green
  blitSprite8(0, -1, small, Key);  // upper pixels of double row 0 skipped
  EXPECT_EQ(at(0, 0), basePalette[11]);
  EXPECT_EQ(at(0, 1), basePalette[3]);
  EXPECT_EQ(countNot(Clear), 8 * 7);
}

TEST_F(Gfx, OddRowsPairRelativeToThePiece) {
  uint8_t art[32];
  std::memset(art, 0x22, sizeof art);
  art[3] = 0x2B;  // double row 0, column 3: transparent over green
  blitSprite8(10, 21, art, Key);
  EXPECT_EQ(at(13, 21), Clear);
  EXPECT_EQ(at(13, 22), basePalette[11]);
  EXPECT_EQ(countNot(Clear), 1);
}

TEST_F(Gfx, ColourKeyComparesColoursAfterLookup) {
  uint8_t art[288];
  std::memset(art, 0x22, sizeof art);
  blitSprite24(5, 5, art, Key);
  EXPECT_EQ(countNot(Clear), 0);
  blitSprite24(5, 5, art, 0xFFFF);  // a key matching no colour: fully opaque
  EXPECT_EQ(countNot(Clear), 24 * 24);
  EXPECT_EQ(at(5, 5), Key);
  clearFrame();
  std::memset(art, 0x66, sizeof art);
  blitSprite24(5, 5, art, uint16_t(basePalette[6]));  // red keyed out
  EXPECT_EQ(countNot(Clear), 0);
}

// The blit rule pixel by pixel, with both clipping tests on every pixel: the drawing
// functions may take shortcuts, but must leave exactly these pixels.
void referenceBlit(int x, int y, int width, int height, const uint8_t* art, uint16_t key) {
  for (int k = 0; k < height / 2; k++)
    for (int c = 0; c < width; c++) {
      const uint8_t byte = art[k * width + c];
      const uint16_t colours[2] = {uint16_t(basePalette[byte >> 4]),
                                   uint16_t(basePalette[byte & 15])};
      for (int half = 0; half < 2; half++) {
        const unsigned column = unsigned(x + c), row = unsigned(y + 2 * k + half);
        if (colours[half] != key && column < unsigned(ScreenWidth) && row < unsigned(ScreenHeight))
          frameBuffer[row * ScreenWidth + column] = colours[half];
      }
    }
}

// Art with what the shortcuts look for: runs of keyed bytes, runs without a keyed pixel,
// and mixed bytes.
std::vector<uint8_t> mixedArt(std::mt19937& random, int bytes, int keyed) {
  std::vector<uint8_t> art(size_t(bytes), 0);
  for (int i = 0; i < bytes; i += 8) {
    const int kind = int(random() % 3);
    for (int j = i; j < i + 8 && j < bytes; j++) {
      uint8_t byte = uint8_t(random());
      if (kind == 0) byte = uint8_t(keyed * 0x11);
      if (kind == 1 && ((byte >> 4) == keyed || (byte & 15) == keyed)) byte ^= 0x11;
      art[size_t(j)] = byte;
    }
  }
  return art;
}

TEST_F(Gfx, BlitsLeaveThePixelsOfThePerPixelRuleEverywhere) {
  std::mt19937 random(3);
  const int sizes[][2] = {{8, 8}, {16, 16}, {24, 24}, {56, 56}, {12, 6}};
  // The usual key, a key of no palette colour, and a key two palette entries share.
  for (int keyCase = 0; keyCase < 3; keyCase++) {
    fillPalettes();
    uint16_t key = keyCase == 1 ? 0xFFFF : Key;
    if (keyCase == 2) basePalette[9] = Key;
    for (const auto& size : sizes) {
      for (int trial = 0; trial < 60; trial++) {
        const std::vector<uint8_t> art = mixedArt(random, size[0] * size[1] / 2, 2);
        const int x = int(random() % (ScreenWidth + 2 * size[0])) - size[0];
        const int y = int(random() % (ScreenHeight + 2 * size[1])) - size[1];
        for (uint16_t& p : frameBuffer) p = uint16_t(random());
        static FrameBuffer expected;
        std::memcpy(expected, frameBuffer, sizeof expected);
        blitPacked(x, y, size[0], size[1], art.data(), key);
        FrameBuffer drawn;
        std::memcpy(drawn, frameBuffer, sizeof drawn);
        std::memcpy(frameBuffer, expected, sizeof expected);
        referenceBlit(x, y, size[0], size[1], art.data(), key);
        ASSERT_EQ(std::memcmp(drawn, frameBuffer, sizeof drawn), 0)
            << "key case " << keyCase << ", " << size[0] << " x " << size[1] << " at " << x
            << ", " << y;
      }
    }
  }
  fillPalettes();
}

TEST_F(Gfx, Picture80IsOpaqueAtItsFixedPlace) {
  static uint8_t art[3200];
  std::memset(art, 0x22, sizeof art);
  blitPicture80(art);
  EXPECT_EQ(at(40, 10), Key);
  EXPECT_EQ(at(119, 89), Key);
  EXPECT_EQ(at(39, 10), Clear);
  EXPECT_EQ(at(40, 90), Clear);
  EXPECT_EQ(countNot(Clear), 80 * 80);
}

TEST_F(Gfx, ShadeMaskDarkensMarkedPixelsOncePerApplication) {
  applyShadeMask();
  EXPECT_EQ(countNot(Clear), 0);  // empty mask: nothing changes

  for (int i = 0; i < ScreenWidth * ScreenHeight; i++) frameBuffer[i] = 0xDEAB;  // yellow
  frameBuffer[5] = 0xDF7A;   // off-white
  frameBuffer[6] = 0x1234;   // no base colour
  std::memset(shadeMask, 0xFF, sizeof shadeMask);
  applyShadeMask();
  EXPECT_EQ(at(0, 0), 0x738C);
  EXPECT_EQ(at(159, 119), 0x738C);
  EXPECT_EQ(at(5, 0), 0x4A49);
  EXPECT_EQ(at(6, 0), 0x1234);
  applyShadeMask();
  EXPECT_EQ(at(0, 0), 0x4A49);  // twice darkens twice
}

// The shade rule as written: the first equal base colour gives the shade.
uint16_t referenceShade(uint16_t p) {
  for (int i = 0; i < 16; i++)
    if (p == uint16_t(basePalette[i])) return uint16_t(shadePalette[i]);
  return p;
}

TEST_F(Gfx, ShadeMaskFollowsThePaletteSearchForEveryColourAndPalette) {
  std::mt19937 random(9);
  // The game's palettes; changed shades; and two base colours that share a low byte.
  for (int paletteCase = 0; paletteCase < 3; paletteCase++) {
    fillPalettes();
    if (paletteCase == 1) std::swap(shadePalette[3], shadePalette[12]);
    if (paletteCase == 2) basePalette[7] = (basePalette[4] & 0xFF) | 0x1200;
    for (int first = 0; first < 0x10000; first += ScreenWidth * ScreenHeight) {
      for (int i = 0; i < ScreenWidth * ScreenHeight; i++) {
        // Every colour once, and base colours often enough to matter.
        frameBuffer[i] = i % 3 == 0 ? uint16_t(basePalette[random() % 16]) : uint16_t(first + i);
      }
      for (uint8_t& m : shadeMask) {
        const unsigned draw = random() % 4;
        m = draw == 0 ? 0 : draw == 1 ? 0xFF : uint8_t(random());
      }
      std::vector<uint16_t> expected(frameBuffer, frameBuffer + ScreenWidth * ScreenHeight);
      for (int y = 0; y < ScreenHeight; y++)
        for (int x = 0; x < ScreenWidth; x++)
          if (shadeMask[(y / 8) * ScreenWidth + x] & (1u << (y % 8)))
            expected[size_t(y * ScreenWidth + x)] = referenceShade(at(x, y));
      applyShadeMask();
      ASSERT_EQ(std::vector<uint16_t>(frameBuffer, frameBuffer + ScreenWidth * ScreenHeight),
                expected)
          << "palette case " << paletteCase << ", colours from " << first;
    }
  }
  fillPalettes();
}

TEST_F(Gfx, ShadeBitsAddressBandsAndRows) {
  setShadeBit(3, 0);
  setShadeBit(3, 9);
  setShadeBit(-1, 5);
  setShadeBit(160, 5);
  EXPECT_EQ(shadeMask[3], 0x01);
  EXPECT_EQ(shadeMask[160 + 3], 0x02);
  frameBuffer[9 * ScreenWidth + 3] = 0xDF7A;
  applyShadeMask();
  EXPECT_EQ(at(3, 9), 0x4A49);
  EXPECT_EQ(at(3, 0), Clear);  // near-black stays near-black
}

// With no picture wanted every pixel write is skipped while the shade mask is kept as ever;
// wanting pictures again starts from the cleared frame the skipped clears would have left.
TEST_F(Gfx, WithNoPictureWantedOnlyPixelWritesAreSkipped) {
  static uint8_t art[3200];
  std::memset(art, 0x9C, sizeof art);
  const uint8_t bits[16] = {0xFF, 0x81, 0xFF, 0x81, 0xFF, 0x81, 0xFF, 0x81,
                            0xFF, 0x81, 0xFF, 0x81, 0xFF, 0x81, 0xFF, 0x81};
  const struct {
    const char* name;
    void (*draw)(const uint8_t* art, const uint8_t* bits);
  } writers[] = {
      {"blitSprite8", [](const uint8_t* a, const uint8_t*) { blitSprite8(3, 4, a, Key); }},
      {"blitSprite16", [](const uint8_t* a, const uint8_t*) { blitSprite16(0, 0, a, Key); }},
      {"blitSprite24 across an edge",
       [](const uint8_t* a, const uint8_t*) { blitSprite24(150, -5, a, Key); }},
      {"blitPacked", [](const uint8_t* a, const uint8_t*) { blitPacked(8, 8, 40, 20, a, Key); }},
      {"blitPicture80", [](const uint8_t* a, const uint8_t*) { blitPicture80(a); }},
      {"paintBits", [](const uint8_t*, const uint8_t* b) { paintBits(5, 5, 16, 8, b, 0xFFFF); }},
      {"putPixel", [](const uint8_t*, const uint8_t*) { putPixel(7, 7, 0xFFFF); }},
      {"drawText", [](const uint8_t*, const uint8_t*) { drawText(0, 0, "Gold 90\nA", 0xFFFF); }},
      {"drawShadowedGlyph",
       [](const uint8_t*, const uint8_t*) { drawShadowedGlyph(9, 9, 'W', 0xFFFF); }},
      {"drawIcon8", [](const uint8_t*, const uint8_t* b) { drawIcon8(20, 20, b, 0xFFFF); }},
      {"applyShadeMask under a full mask", [](const uint8_t*, const uint8_t*) {
         std::memset(shadeMask, 0xFF, sizeof shadeMask);
         applyShadeMask();
       }},
      {"clearFrame", [](const uint8_t*, const uint8_t*) { clearFrame(); }},
  };
  auto picture = [] {
    return std::vector<uint16_t>(frameBuffer, frameBuffer + ScreenWidth * ScreenHeight);
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    setPictureWanted(false);
    for (int i = 0; i < ScreenWidth * ScreenHeight; i++) frameBuffer[i] = uint16_t(0xDEAB + i % 7);
    const std::vector<uint16_t> before = picture();
    writer.draw(art, bits);
    EXPECT_EQ(picture(), before);
    setPictureWanted(true);
    EXPECT_EQ(countNot(Clear), 0);
    std::copy(before.begin(), before.end(), frameBuffer);
    writer.draw(art, bits);  // the same call draws once the picture is wanted
    EXPECT_NE(picture(), before);
  }
  clearShadeMask();
  setPictureWanted(false);
  setShadeBit(3, 9);
  EXPECT_EQ(shadeMask[160 + 3], 0x02);
  // Asking for pictures while they are wanted leaves the picture being drawn alone.
  setPictureWanted(true);
  putPixel(1, 1, 0xFFFF);
  setPictureWanted(true);
  EXPECT_EQ(at(1, 1), 0xFFFF);
}

TEST_F(Gfx, GlyphsClipAndSpacesDrawNothing) {
  drawGlyph(157, 0, 'M', 0xFFFF);  // only columns 0..2
  int lit = countNot(Clear);
  EXPECT_GT(lit, 0);
  for (int y = 0; y < 8; y++) EXPECT_EQ(at(157, y), (font5x8[5 * 'M'] >> y & 1) ? 0xFFFF : Clear);
  clearFrame();
  drawGlyph(0, 115, '|', 0xFFFF);  // rows 0..4 only
  for (int y = 115; y < 120; y++) EXPECT_EQ(at(2, y), (font5x8[5 * '|' + 2] >> (y - 115) & 1) ? 0xFFFF : Clear);
  clearFrame();
  drawGlyph(10, 10, ' ', 0xFFFF);
  drawText(10, 10, "", 0xFFFF);
  EXPECT_EQ(countNot(Clear), 0);
}

TEST_F(Gfx, TextAdvancesSixPixelsAndTwelvePerLine) {
  drawText(10, 20, "AB\nC", 0xFFFF);
  uint16_t expected[ScreenWidth * ScreenHeight];
  std::memcpy(expected, frameBuffer, sizeof expected);
  clearFrame();
  drawGlyph(10, 20, 'A', 0xFFFF);
  drawGlyph(16, 20, 'B', 0xFFFF);
  drawGlyph(10, 32, 'C', 0xFFFF);
  EXPECT_EQ(std::memcmp(expected, frameBuffer, sizeof expected), 0);

  clearFrame();
  drawText(0, 0, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 0xFFFF);  // 30 characters
  EXPECT_NE(at(156, 0) | at(157, 0) | at(158, 0) | at(159, 0), Clear);  // 27th glyph cut
}

TEST_F(Gfx, ShadowedTextDrawsTheShadowFirst) {
  drawShadowedGlyph(20, 20, '!', 0xFFFF);
  EXPECT_EQ(at(22, 20), 0xFFFF);
  EXPECT_EQ(at(22, 27), basePalette[0]);  // the shadow under the dot
}

TEST(Numbers, DecimalWithoutPaddingOrSeparators) {
  const struct {
    int value;
    const char* text;
  } cases[] = {{0, "0"}, {1234, "1234"}, {-7, "-7"}, {-250, "-250"}, {1000000, "1000000"},
               {-2147483647 - 1, "-2147483648"}};
  for (const auto& c : cases) {
    char out[12];
    int len = formatNumber(c.value, out);
    EXPECT_EQ(std::string(out), c.text);
    EXPECT_EQ(len, int(std::strlen(c.text)));
  }
}

TEST(Font, TellingRows) {
  const struct {
    int code;
    uint8_t bytes[5];
  } rows[] = {{65, {0x7C, 0x12, 0x11, 0x12, 0x7C}}, {48, {0x3E, 0x51, 0x49, 0x45, 0x3E}},
              {33, {0x00, 0x00, 0x5F, 0x00, 0x00}}, {103, {0x18, 0xA4, 0xA4, 0x9C, 0x78}},
              {16, {0x7F, 0x3E, 0x1C, 0x1C, 0x08}}, {1, {0x3E, 0x5B, 0x4F, 0x5B, 0x3E}}};
  for (const auto& r : rows)
    for (int k = 0; k < 5; k++) EXPECT_EQ(font5x8[5 * r.code + k], r.bytes[k]) << r.code;
}

}  // namespace
