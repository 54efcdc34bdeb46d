// framebuffer.cpp: the frame buffer, palettes, blits and shade mask; drawn into by every screen.
#include "gfx/framebuffer.h"

#include <algorithm>
#include <cstring>

FrameBuffer frameBuffer = {};
Palette basePalette = {};
Palette shadePalette = {};
uint8_t shadeMask[2400] = {};
bool pictureWanted = true;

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

namespace {

// How colourKey falls on the palette: the one index it matches, or none (every pixel is
// drawn), or several (possible only if two palette entries were equal).
struct KeyedIndex {
  int index;          // the keyed index, or -1
  bool severalMatch;
};

KeyedIndex keyedIndexOf(uint16_t colourKey) {
  KeyedIndex keyed{-1, false};
  for (int i = 0; i < 16; i++) {
    if (uint16_t(basePalette[i]) != colourKey) continue;
    if (keyed.index >= 0) keyed.severalMatch = true;
    else keyed.index = i;
  }
  return keyed;
}

// One art byte onto its two pixels, each skipped when it is the key's colour.
inline void putKeyedPair(uint8_t byte, uint16_t* upper, uint16_t* lower, uint16_t colourKey) {
  const uint16_t top = uint16_t(basePalette[byte >> 4]);
  if (top != colourKey) *upper = top;
  const uint16_t bottom = uint16_t(basePalette[byte & 0x0F]);
  if (bottom != colourKey) *lower = bottom;
}

// A piece wholly inside the picture, the usual case: no pixel needs the clipping tests.
// Art is read eight bytes (sixteen pixels) at a time: all keyed (the water of most map
// tiles) is passed over, none keyed (the land) is written without a test, and only a mix
// is tested pixel by pixel. Nibble tests stand for the colour test because the key's
// colour is at one palette index; if it were at several, every pixel is tested.
void blitPackedInside(int x, int y, int width, int height, const uint8_t* art,
                      uint16_t colourKey) {
  constexpr uint64_t Nibbles = 0x1111111111111111ull;
  const KeyedIndex keyed = keyedIndexOf(colourKey);
  const bool byNibble = !keyed.severalMatch;
  const uint64_t keyedNibbles = keyed.index >= 0 ? uint64_t(keyed.index) * Nibbles : 0;
  uint16_t* upper = frameBuffer + y * ScreenWidth + x;
  for (int k = 0; k < height / 2; k++, upper += 2 * ScreenWidth, art += width) {
    uint16_t* lower = upper + ScreenWidth;
    int c = 0;
    for (; byNibble && c + 8 <= width; c += 8) {
      uint64_t eight;
      std::memcpy(&eight, art + c, sizeof eight);
      if (keyed.index >= 0) {
        if (eight == keyedNibbles) continue;
        // A nibble equal to the keyed index leaves a zero nibble here (the usual
        // has-a-zero test, per nibble).
        const uint64_t diff = eight ^ keyedNibbles;
        if (((diff - Nibbles) & ~diff & (Nibbles << 3)) != 0) {
          for (int i = c; i < c + 8; i++) putKeyedPair(art[i], upper + i, lower + i, colourKey);
          continue;
        }
      }
      for (int i = c; i < c + 8; i++) {
        upper[i] = uint16_t(basePalette[art[i] >> 4]);
        lower[i] = uint16_t(basePalette[art[i] & 0x0F]);
      }
    }
    for (; c < width; c++) putKeyedPair(art[c], upper + c, lower + c, colourKey);
  }
}

}  // namespace

void blitPacked(int x, int y, int width, int height, const uint8_t* art, uint16_t colourKey) {
  if (!pictureWanted) return;
  if (x >= 0 && y >= 0 && x <= ScreenWidth - width && y <= ScreenHeight - height) {
    blitPackedInside(x, y, width, height, art, colourKey);
    return;
  }
  // A piece across an edge (the map's border tiles under the fine scroll): each pixel is
  // clipped, the columns once for the piece and the rows once per double row.
  const int firstColumn = std::max(0, -x), endColumn = std::min(width, ScreenWidth - x);
  for (int k = 0; k < height / 2 && firstColumn < endColumn; k++) {
    // The unsigned comparisons clip both edges of an axis with one test.
    const unsigned upperRow = unsigned(y + 2 * k);
    const unsigned lowerRow = upperRow + 1;
    const bool upperOn = upperRow < unsigned(ScreenHeight);
    const bool lowerOn = lowerRow < unsigned(ScreenHeight);
    if (!upperOn && !lowerOn) continue;
    const uint8_t* bytes = art + k * width;
    for (int c = firstColumn; c < endColumn; c++) {
      const unsigned column = unsigned(x + c);
      const uint16_t upper = uint16_t(basePalette[bytes[c] >> 4]);
      if (upper != colourKey && upperOn) frameBuffer[upperRow * ScreenWidth + column] = upper;
      const uint16_t lower = uint16_t(basePalette[bytes[c] & 0x0F]);
      if (lower != colourKey && lowerOn) frameBuffer[lowerRow * ScreenWidth + column] = lower;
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
  if (!pictureWanted) return;
  for (int k = 0; k < 40; k++) {
    for (int c = 0; c < 80; c++) {
      uint8_t byte = art[k * 80 + c];
      frameBuffer[(10 + 2 * k) * ScreenWidth + 40 + c] = uint16_t(basePalette[byte >> 4]);
      frameBuffer[(11 + 2 * k) * ScreenWidth + 40 + c] = uint16_t(basePalette[byte & 0x0F]);
    }
  }
}

void paintBits(int x, int y, int width, int height, const uint8_t* bits, uint16_t colour) {
  if (!pictureWanted) return;
  for (int band = 0; band < height / 8; band++) {
    for (int c = 0; c < width; c++) {
      uint8_t byte = bits[band * width + c];
      if (byte == 0) continue;
      for (int k = 0; k < 8; k++)
        if (byte & (1u << k)) putPixel(x + c, y + 8 * band + k, colour);
    }
  }
}

void clearShadeMask() { std::memset(shadeMask, 0, sizeof shadeMask); }

// The shade of a colour: its first equal entry in basePalette gives the shadePalette entry;
// a colour of no base entry stays as it is.
static inline uint16_t shadeOf(uint16_t p) {
  for (int i = 0; i < 16; i++)
    if (p == uint16_t(basePalette[i])) return uint16_t(shadePalette[i]);
  return p;
}

namespace {

// A direct table from RGB565 to its shade would be 128 KB. The base colours differ in their
// low bytes, so a table of 256 entries indexed by the low byte holds each base colour and
// its shade; a pixel whose low byte finds a different colour is of no base colour.
struct ShadeEntry {
  uint16_t colour;
  uint16_t shade;
};

ShadeEntry shadeTable[256];
Palette tabledBase = {}, tabledShade = {};  // the palettes shadeTable was built from
bool shadeTableBuilt = false;
bool shadeTableUsable = false;

// Rebuilt whenever the palettes differ from those it was built from, so it always agrees
// with shadeOf; unusable when two base colours share a low byte (not so with the game's
// palette), and then shadeOf is asked for every pixel.
bool shadeTableReady() {
  if (shadeTableBuilt && std::memcmp(tabledBase, basePalette, sizeof tabledBase) == 0 &&
      std::memcmp(tabledShade, shadePalette, sizeof tabledShade) == 0)
    return shadeTableUsable;
  std::memcpy(tabledBase, basePalette, sizeof tabledBase);
  std::memcpy(tabledShade, shadePalette, sizeof tabledShade);
  shadeTableBuilt = true;
  shadeTableUsable = false;
  // An empty slot holds a colour whose low byte is not the slot's, so it matches no pixel.
  for (int i = 0; i < 256; i++) shadeTable[i] = {uint16_t(i ^ 0xFF), 0};
  for (int i = 0; i < 16; i++) {
    const uint16_t colour = uint16_t(basePalette[i]);
    ShadeEntry& entry = shadeTable[colour & 0xFF];
    if (entry.colour == colour) continue;  // the first equal entry wins, as in shadeOf
    if ((entry.colour & 0xFF) == (colour & 0xFF)) return false;
    entry = {colour, uint16_t(shadePalette[i])};
  }
  shadeTableUsable = true;
  return true;
}

inline void shadePixel(uint16_t* pixel) {
  const uint16_t p = *pixel;
  const ShadeEntry entry = shadeTable[p & 0xFF];
  *pixel = entry.colour == p ? entry.shade : p;
}

}  // namespace

void applyShadeMask() {
  if (!pictureWanted) return;
  if (!shadeTableReady()) {
    for (int band = 0; band < 15; band++)
      for (int x = 0; x < ScreenWidth; x++)
        for (int k = 0; k < 8; k++)
          if (shadeMask[band * ScreenWidth + x] & (1u << k)) {
            uint16_t& p = frameBuffer[(8 * band + k) * ScreenWidth + x];
            p = shadeOf(p);
          }
    return;
  }
  for (int band = 0; band < 15; band++) {
    const uint8_t* row = shadeMask + band * ScreenWidth;
    uint16_t* top = frameBuffer + 8 * band * ScreenWidth;
    for (int x = 0; x < ScreenWidth; x += 8) {
      // Most of a sea frame's mask is empty: eight columns of it are passed over at once.
      uint64_t eight;
      std::memcpy(&eight, row + x, sizeof eight);
      if (eight == 0) continue;
      for (int column = x; column < x + 8; column++) {
        const unsigned m = row[column];
        uint16_t* pixel = top + column;
        if (m == 0xFF) {  // the whole band's column, as under the chart and dialogues
          for (int k = 0; k < 8; k++) shadePixel(pixel + k * ScreenWidth);
        } else {
          for (int k = 0; k < 8; k++)
            if (m & (1u << k)) shadePixel(pixel + k * ScreenWidth);
        }
      }
    }
  }
}

void clearFrame() {
  if (!pictureWanted) return;
  uint16_t c = uint16_t(basePalette[0]);
  for (int i = 0; i < ScreenWidth * ScreenHeight; i++) frameBuffer[i] = c;
}

void setPictureWanted(bool wanted) {
  const bool turnedOn = wanted && !pictureWanted;
  pictureWanted = wanted;
  if (turnedOn) clearFrame();
}
