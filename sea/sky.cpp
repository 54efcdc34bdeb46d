// sky.cpp: the gulls and clouds over the sea and the shadows they cast into the shade
// mask; scattered by the level set-up, moved and drawn by every sea frame.
#include "game/state.h"
#include "sea/sky.h"

#include "assets/art.h"
#include "gfx/framebuffer.h"
#include "platform/random.h"
#include "sea/seaframe.h"
#include "sea/ships.h"

Gull gulls[GullCount] = {};
Cloud clouds[CloudCount] = {};

namespace {

constexpr int GullRange = 896;        // world pixels
constexpr int GullLift = 12;          // a gull flies this many pixels above its shadow
constexpr int CloudLift = 30;
constexpr int CloudSpan = 895;        // clouds start at 0..894
constexpr int CloudWrapX = 896;
constexpr int CloudWrapY = 944;
constexpr int CloudDriftFrames = 40;  // one pixel left and down per 40 frames
constexpr int CloudPhases = 8;

struct CloudLook {
  int size;
  int stride;  // looks per phase
  const uint8_t* art;
};
constexpr CloudLook cloudLooks[4] = {
    {8, 6, cloudBitmaps8[0]},    // size class 0
    {16, 6, cloudBitmaps16[0]},  // 1
    {32, 5, cloudBitmaps32[0]},  // 2
    {48, 4, cloudBitmaps48[0]},  // 3
};

int sign(int v) { return (v > 0) - (v < 0); }

const uint8_t* cloudPicture(const Cloud& c) {
  return c.art + (c.frameBase + c.phase * c.frameStride) * (c.size * c.size / 8);
}

// Screen top-left of a cloud's shadow; the cloud itself is drawn CloudLift higher.
int cloudLeft(const Cloud& c, const Camera& camera) { return c.x - c.size / 2 - camera.leftPixel; }
int cloudTop(const Cloud& c, const Camera& camera) { return c.y - c.size / 2 - camera.topPixel; }

bool offScreen(int left, int top, int size) {
  return left >= ScreenWidth || top >= ScreenHeight || left + size <= 0 || top + size <= 0;
}

// ORs a one-bit picture into the shade mask. Picture and mask share their layout (bands
// of 8 rows, one byte per column), so each picture byte lands in at most two mask bytes,
// shifted by the picture's row offset within a band; rows off the screen fall away.
void shadePicture(int left, int top, int size, const uint8_t* bits) {
  const int shift = top & 7;
  const int firstBand = (top - shift) / 8;  // rounds toward minus infinity
  for (int band = 0; band < size / 8; band++) {
    const int upper = firstBand + band, lower = upper + 1;
    const bool upperOn = upper >= 0 && upper < ScreenHeight / 8;
    const bool lowerOn = shift != 0 && lower >= 0 && lower < ScreenHeight / 8;
    if (!upperOn && !lowerOn) continue;
    const uint8_t* column = bits + band * size;
    for (int c = 0; c < size; c++) {
      const int x = left + c;
      const unsigned byte = column[c];
      if (byte == 0 || unsigned(x) >= unsigned(ScreenWidth)) continue;
      if (upperOn) shadeMask[upper * ScreenWidth + x] |= uint8_t(byte << shift);
      if (lowerOn) shadeMask[lower * ScreenWidth + x] |= uint8_t(byte >> (8 - shift));
    }
  }
}

}  // namespace

void scatterGullsAndClouds() {
  for (Gull& g : gulls) {
    g.rangeX = GullRange;
    g.rangeY = GullRange;
    g.flap = gameRand() % 16;
    g.stepX = 0;
    g.stepY = 1;
    g.x = gameRand() % GullRange;
    g.y = gameRand() % GullRange;
    g.goalX = gameRand() % GullRange;
    g.goalY = gameRand() % GullRange;
  }
  for (Cloud& c : clouds) {
    const int a = gameRand();
    const int b = gameRand();
    const int k = gameRand() % 4;
    const int phase = gameRand() % CloudPhases;
    c.x = a % CloudSpan;
    c.y = b % CloudSpan;
    c.art = cloudLooks[k].art;
    c.size = cloudLooks[k].size;
    c.frameBase = 0;
    c.frameStride = cloudLooks[k].stride;
    c.phase = phase;
    c.wrapX = CloudWrapX;
    c.wrapY = CloudWrapY;
  }
}

void updateAndDrawGulls(const Camera& camera) {
  // The player's cell, from the camera that is centred on the player's ship.
  const int playerColumn = (camera.leftPixel + 80) / 16;
  const int playerRow = (camera.topPixel + 48) / 16;
  const uint16_t key = paletteColour(2);
  for (Gull& g : gulls) {
    g.flap += 1;
    if (g.flap == 16) g.flap = 0;
    if (g.x == g.goalX && g.y == g.goalY) {
      // It pauses for this frame while it picks the next goal, and keeps its steps.
      g.goalX = gameRand() % g.rangeX;
      g.goalY = gameRand() % g.rangeY;
    } else {
      g.stepX = sign(g.goalX - g.x);
      g.x += g.stepX;
      g.stepY = sign(g.goalY - g.y);
      g.y += g.stepY;
    }
    if (g.x / 16 < playerColumn - 8 || g.y / 16 < playerRow - 14) continue;
    const int sx = g.x - camera.leftPixel - 4, sy = g.y - camera.topPixel - 4;
    // Shadow rows sy .. sy + 7 and gull rows sy - 12 .. sy - 5: nothing to do off screen.
    if (sx >= ScreenWidth || sx <= -8 || sy - GullLift >= ScreenHeight || sy + 8 <= 0) continue;
    const uint8_t* sprite = gullSprites[directionIndex(g.stepX, g.stepY) * 4 + g.flap / 4];
    for (int k = 0; k < 4; k++) {
      for (int c = 0; c < 8; c++) {
        const uint8_t byte = sprite[k * 8 + c];
        if (uint16_t(basePalette[byte >> 4]) != key) setShadeBit(sx + c, sy + 2 * k);
        if (uint16_t(basePalette[byte & 15]) != key) setShadeBit(sx + c, sy + 2 * k + 1);
      }
    }
    blitSprite8(sx, sy - GullLift, sprite, key);
  }
}

void drawCloudShadows(const Camera& camera) {
  for (const Cloud& c : clouds) {
    if (c.size <= 7) continue;
    const int left = cloudLeft(c, camera), top = cloudTop(c, camera);
    if (offScreen(left, top, c.size)) continue;
    shadePicture(left, top, c.size, cloudPicture(c));
  }
}

void updateAndDrawClouds(const Camera& camera) {
  const uint16_t white = paletteColour(15);
  for (Cloud& c : clouds) {
    if (frameTick % CloudDriftFrames == 0) {
      c.x -= 1;
      if (c.x <= -49) c.x = c.wrapX + 29;
      c.y += 1;
      if (c.y > c.wrapY + 5) c.y = -83;
      c.phase += 1;
      if (c.phase == CloudPhases) c.phase = 0;
    }
    if (c.size <= 7) continue;
    const int left = cloudLeft(c, camera), top = cloudTop(c, camera) - CloudLift;
    if (offScreen(left, top, c.size)) continue;
    paintBits(left, top, c.size, c.size, cloudPicture(c), white);
  }
}
