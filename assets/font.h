// font.h: the 5 x 8 font table and the 1-bit sound icons, read by the text drawing in gfx/.
#pragma once
#include <cstdint>

// 256 glyphs in code page 437 order, 5 column bytes each: glyph c starts at byte 5 * c,
// byte k is column k (left to right), bit r is row r (bit 0 at the top). Codes 0, 32 and 255 are blank.
extern const uint8_t font5x8[1280];

// The title menu's 8-column icons, stored like glyphs: 0 sound on, 1 sound off.
extern const uint8_t soundIcon[2][8];
