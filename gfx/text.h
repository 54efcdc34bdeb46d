// text.h: the 5 x 8 font drawn into the frame buffer: glyphs, text at 6 / 12 pixel pitch,
// shadowed text, decimal numbers (formatNumber) and the 8-column one-bit icons.
#pragma once
#include <cstdint>

void drawGlyph(int x, int y, uint8_t code, uint16_t colour);
// '\n' starts a new line 12 pixels lower at x0; no wrapping.
void drawText(int x0, int y0, const char* text, uint16_t colour);
// Each character first at (x, y + 1) in basePalette[0], then at (x, y) in colour.
void drawShadowedGlyph(int x, int y, uint8_t code, uint16_t colour);
// Writes value in decimal into out (at least 12 bytes); returns the length.
int formatNumber(int value, char* out);
// An 8 x 8 one-bit column icon (byte k = column k, bit r = row r).
void drawIcon8(int x, int y, const uint8_t* icon, uint16_t colour);
