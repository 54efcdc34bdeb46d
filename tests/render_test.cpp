// render_test.cpp: coast autotiling, the visible window, fine scroll and the overlays of
// the map renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "assets/art.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "sea/ships.h"
#include "world/map.h"
#include "world/render.h"

namespace {

constexpr uint16_t Untouched = 0x0821;  // a colour no palette entry has

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    fillPalettes();
    std::memset(worldMap, 0, sizeof worldMap);
    ships.clear();
    ships.push_back(std::unique_ptr<Ship>(new Ship{}));
    playerShip = ships[0].get();
    frameTick = 0;
    fillScreen();
  }
  void TearDown() override {
    ships.clear();
    playerShip = nullptr;
    frameTick = 0;
  }
  static void fillScreen() {
    for (uint16_t& p : frameBuffer) p = Untouched;
  }
  // Draws the map as the sea frame would for a ship at (x, y).
  static void drawFor(int x, int y) {
    playerShip->x = x;
    playerShip->y = y;
    drawWorldMap(x / 16 - 5, y / 16 - 3);
  }
  static bool blockTouched(int sx, int sy) {
    for (int y = sy; y < sy + 16; y++)
      for (int x = sx; x < sx + 16; x++)
        if (x >= 0 && y >= 0 && x < ScreenWidth && y < ScreenHeight &&
            frameBuffer[y * ScreenWidth + x] != Untouched)
          return true;
    return false;
  }
};

void setLand(std::initializer_list<std::pair<int, int>> cells, int value = TileLand) {
  for (auto c : cells) mapCell(c.first, c.second) = int8_t(value);
}

TEST_F(Render, CoastSlotsFromNeighbours) {
  struct Case {
    const char* what;
    std::initializer_list<std::pair<int, int>> land;  // around the cell (10, 10)
    int slot;
  } cases[] = {
      {"above and left", {{10, 9}, {9, 10}}, 2},
      {"only below", {{10, 11}}, 7},
      {"right and below", {{11, 10}, {10, 11}}, 11},
      {"only above", {{10, 9}}, 0},
      {"only left", {{9, 10}}, 1},
      {"above and right", {{10, 9}, {11, 10}}, 4},
      {"left and below", {{9, 10}, {10, 11}}, 9},
      {"only above-left", {{9, 9}}, 17},
      {"only above-right", {{11, 9}}, 16},
      {"only below-left", {{9, 11}}, 15},
      {"only below-right", {{11, 11}}, 14},
      {"orthogonal wins over a diagonal", {{9, 10}, {11, 11}}, 1},
      {"open water", {}, -1},
  };
  for (const Case& c : cases) {
    std::memset(worldMap, 0, sizeof worldMap);
    setLand(c.land);
    EXPECT_EQ(baseTileSlot(10, 10), c.slot) << c.what;
  }
  // Land never draws a coast piece, whatever its neighbours; ports, rocks and whirlpools
  // take the coast piece of their neighbours.
  std::memset(worldMap, 0, sizeof worldMap);
  setLand({{10, 9}, {9, 10}, {11, 10}});
  mapCell(10, 10) = TileHill;
  EXPECT_EQ(baseTileSlot(10, 10), 20);
  mapCell(10, 10) = TileLand;
  EXPECT_EQ(baseTileSlot(10, 10), 18);
  mapCell(10, 10) = TileTrees;
  EXPECT_EQ(baseTileSlot(10, 10), 22);
  mapCell(10, 11) = TilePort;
  EXPECT_EQ(baseTileSlot(10, 11), 0);
}

TEST_F(Render, MapEdgeCountsAsWater) {
  mapCell(1, 10) = TileLand;
  EXPECT_EQ(coastMask(0, 10), 4);
  EXPECT_EQ(baseTileSlot(0, 10), 3);
  mapCell(55, 54) = TileLand;
  EXPECT_EQ(coastMask(55, 55), 1);
  EXPECT_EQ(cornerCode(0, 0), 0);
  EXPECT_EQ(cornerCode(54, 53), 1);  // (55, 54) is its below-right neighbour
}

TEST_F(Render, VisibleWindowLimits) {
  // Land everywhere: every visited cell draws a grass tile.
  std::memset(worldMap, TileLand, sizeof worldMap);
  struct Case {
    int firstColumn;
    int firstScreenColumn;  // tile columns 0..9 on screen (ship at a whole cell)
    int lastScreenColumn;
  } cases[] = {{50, 0, 5}, {-3, 3, 9}, {56, -1, -1}, {0, 0, 9}};
  for (const Case& c : cases) {
    fillScreen();
    drawWorldMap(c.firstColumn, 0);
    for (int col = 0; col < 10; col++) {
      bool drawn = col >= c.firstScreenColumn && col <= c.lastScreenColumn;
      EXPECT_EQ(blockTouched(16 * col, 0), drawn)
          << "firstColumn " << c.firstColumn << ", screen tile column " << col;
    }
  }
  fillScreen();
  drawWorldMap(0, 56);
  EXPECT_FALSE(blockTouched(0, 0));
}

TEST_F(Render, NothingWithoutAShip) {
  std::memset(worldMap, TileLand, sizeof worldMap);
  playerShip = nullptr;
  drawWorldMap(0, 0);
  EXPECT_FALSE(blockTouched(0, 0));
  EXPECT_FALSE(blockTouched(80, 48));
}

// Compares the whole screen with one blit of art at (x, y) on an untouched screen.
void expectOnly(const uint8_t* art, int size, int x, int y, const char* what) {
  static FrameBuffer drawn;
  std::memcpy(drawn, frameBuffer, sizeof drawn);
  for (uint16_t& p : frameBuffer) p = Untouched;
  blitPacked(x, y, size, size, art, paletteColour(2));
  int differences = 0;
  for (int i = 0; i < ScreenWidth * ScreenHeight; i++) differences += drawn[i] != frameBuffer[i];
  EXPECT_EQ(differences, 0) << what << " not alone at (" << x << ", " << y << ")";
}

TEST_F(Render, FineScrollKeepsCellsUnderTheCamera) {
  // A whirlpool in open water draws only its overlay; wherever the ship is, including left of
  // and above the map, the cell shows at its world position minus the camera.
  mapCell(2, 1) = TileWhirlpool;
  const int positions[][2] = {{40, 20}, {37, 9}, {5, -8}, {-6, 3}, {-15, -1}, {100, 30}};
  for (const auto& p : positions) {
    fillScreen();
    drawFor(p[0], p[1]);
    int sx = 2 * 16 - (p[0] - 80), sy = 1 * 16 - (p[1] - 48);
    expectOnly(whirlpoolTiles[0], 16, sx, sy, "whirlpool");
  }
}

TEST_F(Render, OverlaysAnimateAndPortsFaceTheirLand) {
  struct Case {
    int landX, landY;  // the port is at (10, 10)
    int orientation;
  } ports[] = {{10, 11, 0}, {9, 10, 1}, {11, 10, 2}, {10, 9, 3}};
  for (const Case& c : ports) {
    for (int tick : {0, 39, 119}) {
      std::memset(worldMap, 0, sizeof worldMap);
      mapCell(c.landX, c.landY) = TileLand;
      mapCell(10, 10) = TilePort;
      frameTick = tick;
      fillScreen();
      drawWorldMap(10, 10);  // ship at (0, 0): no fine scroll, the port's tile at (0, 0)
      static FrameBuffer drawn;
      std::memcpy(drawn, frameBuffer, sizeof drawn);
      fillScreen();
      blitSprite16(0, 0, TileSheet[baseTileSlot(10, 10)], paletteColour(2));
      blitSprite16(0, 0, portTiles[8 * c.orientation + (tick / 5) % 8], paletteColour(2));
      for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
          ASSERT_EQ(drawn[y * ScreenWidth + x], frameBuffer[y * ScreenWidth + x])
              << "orientation " << c.orientation << " tick " << tick;
    }
  }

  struct Frame {
    int tick, whirl, rock;
  } frames[] = {{0, 0, 0}, {39, 3, 3}, {119, 3, 5}, {50, 2, 5}};
  for (const Frame& f : frames) {
    frameTick = f.tick;
    std::memset(worldMap, 0, sizeof worldMap);
    mapCell(11, 11) = TileWhirlpool;
    fillScreen();
    drawWorldMap(10, 10);
    expectOnly(whirlpoolTiles[f.whirl], 16, 16, 16, "whirlpool frame");
    for (int value : {TileRockA, TileRockB, TileRockC}) {
      mapCell(11, 11) = int8_t(value);
      fillScreen();
      drawWorldMap(10, 10);
      expectOnly(rockSprites[6 * (-1 - value) + f.rock], 24, 12, 12, "rock frame");
    }
  }
}

TEST_F(Render, LaterCellsPaintOverARocksOverhang) {
  // The rock at (10, 10) reaches 4 pixels into (11, 10), drawn after it: the land tile there
  // covers the overhang wherever the tile is opaque.
  mapCell(10, 10) = TileRockA;
  mapCell(12, 10) = TileLand;  // (11, 10) becomes a coast piece, drawn after the rock
  frameTick = 0;
  fillScreen();
  drawWorldMap(10, 10);
  static FrameBuffer drawn;
  std::memcpy(drawn, frameBuffer, sizeof drawn);
  fillScreen();
  blitSprite24(-4, -4, rockSprites[6], paletteColour(2));
  blitSprite16(16, 0, TileSheet[baseTileSlot(11, 10)], paletteColour(2));
  blitSprite16(16, 16, TileSheet[baseTileSlot(11, 11)], paletteColour(2));  // corner piece
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 32; x++)
      ASSERT_EQ(drawn[y * ScreenWidth + x], frameBuffer[y * ScreenWidth + x]) << x << "," << y;
}

}  // namespace

#include "golden_picture.h"
#include "platform/random.h"
#include "sea/ports.h"
#include "world/hud.h"
#include "world/level.h"

namespace {

// A generator of its own, so the pictures do not depend on the C library's rand().
unsigned goldenState = 1;
int goldenRand() {
  goldenState = goldenState * 1103515245u + 12345u;
  return int((goldenState >> 16) & 0x7FFF);
}

class Golden : public ::testing::Test {
 protected:
  void SetUp() override {
    fillPalettes();
    goldenState = 2024;
    setRandomSource(goldenRand);
    setupLevel();
    setRandomSource(nullptr);
    frameTick = 0;
    clearFrame();
  }
  void TearDown() override {
    clearLevel();
    gold = 0;
    frameTick = 0;
  }
};

TEST_F(Golden, IslandViewAroundTheFirstPort) {
  playerShip->x = ports[0]->x * 16 + 8;
  playerShip->y = ports[0]->y * 16 + 8;
  for (uint16_t& p : frameBuffer) p = paletteColour(2);
  drawWorldMap(playerShip->x / 16 - 5, playerShip->y / 16 - 3);
  expectGoldenFrame("island_view");
}

TEST_F(Golden, SeaChart) {
  drawSeaChart();
  expectGoldenFrame("sea_chart");
}

}  // namespace
