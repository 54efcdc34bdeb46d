// sky_test.cpp: gulls and clouds: the scatter's draws, gull flight and its pause at a goal,
// cloud drift and wrap-around, and cloud shadows against a pixel-by-pixel reading of the art.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "assets/art.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "platform/random.h"
#include "sea/seaframe.h"
#include "sea/ships.h"
#include "sea/sky.h"

namespace {

std::vector<int> scriptedDraws;
size_t nextDraw = 0;
int scripted() { return nextDraw < scriptedDraws.size() ? scriptedDraws[nextDraw++] : 0; }

class SkyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fillPalettes();
    clearShadeMask();
    frameTick = 1;
  }
  void TearDown() override {
    setRandomSource(nullptr);
    frameTick = 0;
  }
  void script(std::vector<int> draws) {
    scriptedDraws = std::move(draws);
    nextDraw = 0;
    setRandomSource(scripted);
  }
  // Parks every gull and cloud far off screen so one record can be watched alone.
  void parkAll() {
    for (Gull& g : gulls) g = Gull{896, 896, 0, 0, 1, 5000, 5000, 9000, 9000};
    for (Cloud& c : clouds) c = Cloud{5000, 5000, cloudBitmaps8[0], 8, 0, 6, 0, 896, 944};
  }
};

TEST_F(SkyTest, ScatterDrawsInOrder) {
  std::vector<int> draws;
  for (int i = 0; i < GullCount; i++)
    for (int v : {17 + i, 900 + i, 1000, 2000, 3000}) draws.push_back(v);
  for (int i = 0; i < CloudCount; i++)
    for (int v : {895 + i, 894, i, 9}) draws.push_back(v);
  script(draws);
  scatterGullsAndClouds();
  EXPECT_EQ(nextDraw, draws.size());
  const Gull& g = gulls[3];
  EXPECT_EQ(g.flap, 20 % 16);
  EXPECT_EQ(g.x, 903 % 896);
  EXPECT_EQ(g.y, 1000 % 896);
  EXPECT_EQ(g.goalX, 2000 % 896);
  EXPECT_EQ(g.goalY, 3000 % 896);
  EXPECT_EQ(g.stepX, 0);
  EXPECT_EQ(g.stepY, 1);
  EXPECT_EQ(g.rangeX, 896);
  struct Expect {
    int size, stride;
    const uint8_t* art;
  } looks[4] = {{8, 6, cloudBitmaps8[0]},
                {16, 6, cloudBitmaps16[0]},
                {32, 5, cloudBitmaps32[0]},
                {48, 4, cloudBitmaps48[0]}};
  for (int i = 0; i < 8; i++) {
    const Cloud& c = clouds[i];
    EXPECT_EQ(c.x, (895 + i) % 895);  // 0..894
    EXPECT_EQ(c.y, 894);
    EXPECT_EQ(c.size, looks[i % 4].size);
    EXPECT_EQ(c.frameStride, looks[i % 4].stride);
    EXPECT_EQ(c.art, looks[i % 4].art);
    EXPECT_EQ(c.phase, 1);
    EXPECT_EQ(c.frameBase, 0);
    EXPECT_EQ(c.wrapX, 896);
    EXPECT_EQ(c.wrapY, 944);
  }
}

TEST_F(SkyTest, GullFliesThenPausesOneFrameAtItsGoal) {
  parkAll();
  Gull& g = gulls[0];
  g = Gull{896, 896, 15, 0, 1, 100, 100, 102, 99};
  const Camera camera{100 - 80, 100 - 48};
  script({500, 600});
  updateAndDrawGulls(camera);
  EXPECT_EQ(g.flap, 0);
  EXPECT_EQ(g.x, 101);
  EXPECT_EQ(g.y, 99);
  EXPECT_EQ(g.stepX, 1);
  EXPECT_EQ(g.stepY, -1);
  updateAndDrawGulls(camera);
  EXPECT_EQ(g.x, 102);
  EXPECT_EQ(g.y, 99);
  EXPECT_EQ(g.stepY, 0);
  EXPECT_EQ(nextDraw, 0u);
  // At the goal: new goal drawn, no move, steps kept.
  updateAndDrawGulls(camera);
  EXPECT_EQ(nextDraw, 2u);
  EXPECT_EQ(g.goalX, 500);
  EXPECT_EQ(g.goalY, 600);
  EXPECT_EQ(g.x, 102);
  EXPECT_EQ(g.y, 99);
  EXPECT_EQ(g.stepX, 1);
  EXPECT_EQ(g.stepY, 0);
  updateAndDrawGulls(camera);
  EXPECT_EQ(g.x, 103);
  EXPECT_EQ(g.y, 100);
}

TEST_F(SkyTest, GullShadowSitsTwelvePixelsBelowTheGull) {
  parkAll();
  Gull& g = gulls[0];
  g = Gull{896, 896, 0, 0, 1, 100, 100, 300, 300};
  g.goalX = g.x;  // keeps it still for one frame after the pause
  g.goalY = g.y;
  script({100, 100});
  const Camera camera{100 - 80, 100 - 48};
  updateAndDrawGulls(camera);
  // Shadow at screen (76, 44); the sprite of direction south, flap 1 / 4 = 0.
  const uint8_t* sprite = gullSprites[directionIndex(0, 1) * 4 + 0];
  int shaded = 0;
  for (int r = 0; r < 8; r++) {
    for (int c = 0; c < 8; c++) {
      uint8_t byte = sprite[(r / 2) * 8 + c];
      int index = (r % 2) ? (byte & 15) : (byte >> 4);
      bool solid = uint16_t(basePalette[index]) != paletteColour(2);
      int x = 76 + c, y = 44 + r;
      bool bit = shadeMask[(y >> 3) * ScreenWidth + x] & (1u << (y & 7));
      EXPECT_EQ(bit, solid) << c << ", " << r;
      shaded += solid;
      if (solid) {
        EXPECT_EQ(frameBuffer[(y - 12) * ScreenWidth + x], basePalette[index]);
      }
    }
  }
  EXPECT_GT(shaded, 0) << "the gull art is blank";
}

TEST_F(SkyTest, CloudsDriftEveryFortyFramesAndWrap) {
  parkAll();
  Cloud& c = clouds[0];
  c = Cloud{-48, 949, cloudBitmaps16[0], 16, 0, 6, 7, 896, 944};
  const Camera camera{0, 0};
  frameTick = 39;
  updateAndDrawClouds(camera);
  EXPECT_EQ(c.x, -48);
  frameTick = 40;
  updateAndDrawClouds(camera);
  EXPECT_EQ(c.x, 925);
  EXPECT_EQ(c.y, -83);
  EXPECT_EQ(c.phase, 0);
  frameTick = 80;
  updateAndDrawClouds(camera);
  EXPECT_EQ(c.x, 924);
  EXPECT_EQ(c.y, -82);
  EXPECT_EQ(c.phase, 1);
}

// The shadow of every size at positions that cut it at every edge and at every row offset
// within a band, against the art read pixel by pixel.
TEST_F(SkyTest, CloudShadowsMatchTheArtPixelForPixel) {
  std::mt19937 rng(7);
  const uint8_t* arts[4] = {cloudBitmaps8[0], cloudBitmaps16[0], cloudBitmaps32[0],
                            cloudBitmaps48[0]};
  const int sizes[4] = {8, 16, 32, 48}, strides[4] = {6, 6, 5, 4};
  int litPixels = 0;
  for (int trial = 0; trial < 400; trial++) {
    parkAll();
    int k = trial % 4;
    Cloud& c = clouds[trial % CloudCount];
    c = Cloud{int(rng() % 260) - 50, int(rng() % 220) - 50, arts[k], sizes[k], int(rng() % 2),
              strides[k], int(rng() % 8), 896, 944};
    const Camera camera{0, 0};
    clearShadeMask();
    drawCloudShadows(camera);
    const uint8_t* picture =
        arts[k] + (c.frameBase + c.phase * c.frameStride) * sizes[k] * sizes[k] / 8;
    uint8_t expected[2400] = {};
    for (int band = 0; band < sizes[k] / 8; band++)
      for (int col = 0; col < sizes[k]; col++)
        for (int bit = 0; bit < 8; bit++)
          if (picture[band * sizes[k] + col] & (1u << bit)) {
            int x = c.x - sizes[k] / 2 + col, y = c.y - sizes[k] / 2 + 8 * band + bit;
            if (x >= 0 && x < 160 && y >= 0 && y < 120) {
              expected[(y >> 3) * 160 + x] |= uint8_t(1u << (y & 7));
              litPixels++;
            }
          }
    ASSERT_EQ(std::memcmp(expected, shadeMask, sizeof expected), 0)
        << "size " << sizes[k] << " at (" << c.x << ", " << c.y << ")";
  }
  EXPECT_GT(litPixels, 0) << "the cloud art is blank";
}

// Gulls and clouds at random places around and beyond every screen edge, against a plain
// reading of the drawing rules: each pixel on its own, nothing skipped but by the rules.
TEST_F(SkyTest, GullsAndCloudsMatchAPixelByPixelDrawing) {
  static FrameBuffer drawn;
  static uint8_t drawnMask[2400];
  std::mt19937 rng(11);
  auto roll = [&](int n) { return int(rng() % unsigned(n)); };
  const uint16_t key = paletteColour(2), white = paletteColour(15);
  const int sizes[4] = {8, 16, 32, 48}, strides[4] = {6, 6, 5, 4};
  const uint8_t* arts[4] = {cloudBitmaps8[0], cloudBitmaps16[0], cloudBitmaps32[0],
                            cloudBitmaps48[0]};
  const Camera camera{400 - 80, 400 - 48};  // the player's ship at (400, 400), cell (25, 25)
  for (int trial = 0; trial < 200; trial++) {
    // Gulls from well left of and above the skipped columns and rows to past the far edges.
    for (Gull& g : gulls) {
      g = Gull{896, 896, roll(16), 0, 1, 150 + roll(400), 120 + roll(420), 0, 0};
      g.goalX = g.x + roll(3) - 1;  // some pause at their goal and draw a new one
      g.goalY = g.y + roll(3) - 1;
    }
    for (Cloud& c : clouds) {
      int k = roll(4);
      c = Cloud{250 + roll(240), 280 + roll(230), arts[k], sizes[k], 0, strides[k], roll(8),
                896, 944};
    }
    frameTick = roll(2) ? 40 : 41;
    script({});
    std::memset(frameBuffer, 0, sizeof frameBuffer);
    clearShadeMask();
    updateAndDrawGulls(camera);
    updateAndDrawClouds(camera);
    std::memcpy(drawn, frameBuffer, sizeof drawn);
    std::memcpy(drawnMask, shadeMask, sizeof drawnMask);

    // The same from the records as they now stand.
    std::memset(frameBuffer, 0, sizeof frameBuffer);
    clearShadeMask();
    for (const Gull& g : gulls) {
      if (g.x / 16 < 25 - 8 || g.y / 16 < 25 - 14) continue;
      const int sx = g.x - camera.leftPixel - 4, sy = g.y - camera.topPixel - 4;
      const uint8_t* sprite = gullSprites[directionIndex(g.stepX, g.stepY) * 4 + g.flap / 4];
      for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
          uint8_t byte = sprite[(r / 2) * 8 + c];
          int index = (r % 2) ? (byte & 15) : (byte >> 4);
          if (uint16_t(basePalette[index]) != key) setShadeBit(sx + c, sy + r);
        }
      blitSprite8(sx, sy - 12, sprite, key);
    }
    for (const Cloud& c : clouds) {
      const uint8_t* picture =
          c.art + (c.frameBase + c.phase * c.frameStride) * c.size * c.size / 8;
      for (int band = 0; band < c.size / 8; band++)
        for (int col = 0; col < c.size; col++)
          for (int bit = 0; bit < 8; bit++)
            if (picture[band * c.size + col] & (1u << bit))
              putPixel(c.x - c.size / 2 - camera.leftPixel + col,
                       c.y - c.size / 2 - camera.topPixel - 30 + 8 * band + bit, white);
    }
    ASSERT_EQ(std::memcmp(drawn, frameBuffer, sizeof drawn), 0) << "trial " << trial;
    ASSERT_EQ(std::memcmp(drawnMask, shadeMask, sizeof drawnMask), 0) << "trial " << trial;
  }
}

TEST_F(SkyTest, OverlappingShadowsDarkenOnce) {
  for (int i = 0; i < ScreenWidth * ScreenHeight; i++) frameBuffer[i] = paletteColour(8);
  parkAll();
  // A big cloud and a second one on top of it, both over screen (80, 60).
  clouds[0] = Cloud{80, 60, cloudBitmaps48[0], 48, 0, 4, 0, 896, 944};
  clouds[1] = Cloud{80, 60, cloudBitmaps48[0], 48, 0, 4, 0, 896, 944};
  drawCloudShadows(Camera{0, 0});
  applyShadeMask();
  int darkened = 0;
  for (int i = 0; i < ScreenWidth * ScreenHeight; i++) {
    EXPECT_TRUE(frameBuffer[i] == paletteColour(8) || frameBuffer[i] == uint16_t(shadePalette[8]));
    darkened += frameBuffer[i] == uint16_t(shadePalette[8]);
  }
  EXPECT_GT(darkened, 0);
}

}  // namespace
