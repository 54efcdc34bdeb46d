// text.cpp: glyph, text and number drawing for every screen.
#include "gfx/text.h"

#include "assets/font.h"
#include "gfx/framebuffer.h"

void drawGlyph(int x, int y, uint8_t code, uint16_t colour) {
  if (!pictureWanted) return;
  // A glyph is five bytes, one a column, with bit 0 the top row: code 65 starts at byte 325.
  const uint8_t* glyph = font5x8 + 5 * code;
  for (int k = 0; k < 5; k++) {
    uint8_t column = glyph[k];
    if (column == 0) continue;
    for (int r = 0; r < 8; r++)
      if (column & (1u << r)) putPixel(x + k, y + r, colour);
  }
}

void drawText(int x0, int y0, const char* text, uint16_t colour) {
  int x = x0;
  int y = y0;
  for (const char* p = text; *p; p++) {
    if (*p == '\n') {
      x = x0;
      y += 12;
      continue;
    }
    drawGlyph(x, y, uint8_t(*p), colour);
    x += 6;
  }
}

void drawShadowedGlyph(int x, int y, uint8_t code, uint16_t colour) {
  // The shadow goes first, so the glyph covers it where the two overlap.
  drawGlyph(x, y + 1, code, uint16_t(basePalette[0]));
  drawGlyph(x, y, code, colour);
}

int formatNumber(int value, char* out) {
  char digits[12];
  int n = 0;
  // Work in the negative range so the most negative int converts too.
  int v = value > 0 ? -value : value;
  // Here v is zero or negative, so v % 10 lies between -9 and 0: -42 stores '2', then '4', and the
  // later loop reverses them. The test comes last so that 0 still gives one digit.
  do {
    digits[n++] = char('0' - v % 10);
    v /= 10;
  } while (v != 0);
  int len = 0;
  if (value < 0) out[len++] = '-';
  while (n > 0) out[len++] = digits[--n];
  out[len] = '\0';
  return len;
}

void drawIcon8(int x, int y, const uint8_t* icon, uint16_t colour) {
  if (!pictureWanted) return;
  for (int k = 0; k < 8; k++)
    for (int r = 0; r < 8; r++)
      if (icon[k] & (1u << r)) putPixel(x + k, y + r, colour);
}
