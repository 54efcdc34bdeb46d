// hud_test.cpp: the heads-up display's positions through its slide, the compass needle,
// the sea chart's colours and blink phases, and a display without a ship.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "assets/art.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "gfx/text.h"
#include "screens/dialogue.h"
#include "sea/ports.h"
#include "sea/ships.h"
#include "sea/shots.h"
#include "world/hud.h"
#include "world/level.h"
#include "world/map.h"

namespace {

class Hud : public ::testing::Test {
 protected:
  static FrameBuffer drawn;
  void SetUp() override {
    fillPalettes();
    clearLevel();
    std::memset(worldMap, 0, sizeof worldMap);
    ships.push_back(std::unique_ptr<Ship>(new Ship{}));
    playerShip = ships[0].get();
    playerShip->x = 400;
    playerShip->y = 300;
    playerShip->health = 3;
    seaOverlay = None;
    slideOffset = 0;
    frameTick = 0;
    gold = 1234;
    cargo = 2;
    ammo = 12;
    for (int i = 0; i < 6; i++)
      ports.push_back(std::unique_ptr<Port>(new Port{10 + i, 20, PortIdle}));
    compassTarget = ports[0].get();
    clearFrame();
  }
  void TearDown() override {
    clearLevel();
    gold = cargo = ammo = 0;
    seaOverlay = None;
    slideOffset = 0;
    frameTick = 0;
  }
  // Runs the display on a clear frame and keeps the result in drawn.
  static void runHud() {
    clearFrame();
    drawHud();
    std::memcpy(drawn, frameBuffer, sizeof drawn);
    clearFrame();
  }
  static int differences() {
    int n = 0;
    for (int i = 0; i < ScreenWidth * ScreenHeight; i++) n += drawn[i] != frameBuffer[i];
    return n;
  }
};
FrameBuffer Hud::drawn;

// The display as it should look at slide offset o, composed from its item positions.
void composeHud(int o, int needleSlot) {
  const uint16_t key = paletteColour(2);
  blitSprite16(1, o + 1, coinIcon[frameTick / 12], key);
  char text[12];
  formatNumber(gold, text);
  drawText(11, o + 2, text, paletteColour(4));
  drawText(11, o + 3, text, paletteColour(14));
  for (int i = 0; i < cargo; i++) blitSprite16(133 - 10 * i, 109 - o, cargoIcon[0], key);
  if (cargo > 0 && needleSlot >= 0) {
    blitSprite16(144, 103 - o, compassHousing, key);
    blitSprite8(148, 107 - o, compassNeedles[needleSlot], key);
  }
  for (int j = 0; j < (playerShip ? playerShip->health : 0); j++)
    blitSprite16(150 - 10 * j, o + 1, heartIcon[0], key);
  for (int k = 0; k < ammo; k++) blitSprite8(9 * k, 111 - o, cannonballIcon[frameTick / 15], key);
}

TEST_F(Hud, SlidesIntoItsRestingPlace) {
  // The port's corner is left of and below the ship: the needle points down-left.
  slideOffset = -20;
  runHud();
  EXPECT_EQ(slideOffset, -19);
  composeHud(-19, 3);
  EXPECT_EQ(differences(), 0) << "coin at y = -18, cannonballs at y = 130";
  for (int i = 0; i < 19; i++) runHud();
  EXPECT_EQ(slideOffset, 0);
  composeHud(0, 3);
  EXPECT_EQ(differences(), 0) << "resting: coin at y = 1, cannonballs at y = 111";
  runHud();
  EXPECT_EQ(slideOffset, 0);
}

TEST_F(Hud, ItemRowsFollowTheCounts) {
  struct Case {
    int gold, cargo, health, ammo, tick;
    bool target;
  } cases[] = {
      {0, 0, 5, 6, 0, true},       // no cargo: neither barrels nor compass
      {-40, 8, 11, 12, 119, true}, // barrels to x = 63, hearts to x = 50, balls to x = 99
      {7, 3, 0, 0, 60, false},     // no hearts, no balls, no compass without a target
      {99, 1, -2, 1, 13, true},
  };
  for (const Case& c : cases) {
    gold = c.gold;
    cargo = c.cargo;
    playerShip->health = c.health;
    ammo = c.ammo;
    frameTick = c.tick;
    compassTarget = c.target ? ports[0].get() : nullptr;
    runHud();
    composeHud(0, c.target ? 3 : -1);
    EXPECT_EQ(differences(), 0) << "gold " << c.gold << " cargo " << c.cargo;
  }
}

TEST_F(Hud, CompassNeedle) {
  // Port corner 20 right of and 3 above the ship: right. 7 left and 7 below: down-left.
  EXPECT_EQ(compassNeedleSlot(120, 97, 100, 100), 6);
  EXPECT_EQ(compassNeedleSlot(93, 107, 100, 100), 3);
  struct Case {
    int dx, dy, slot;
  } cases[] = {{-7, -7, 1}, {-7, 0, 2}, {-7, 7, 3}, {0, -7, 0}, {0, 0, 4},
               {6, -6, 4},  {0, 7, 4},  {7, 7, 5},  {7, 0, 6},  {7, -7, 7}};
  for (const Case& c : cases)
    EXPECT_EQ(compassNeedleSlot(100 + c.dx, 100 + c.dy, 100, 100), c.slot)
        << c.dx << "," << c.dy;
}

uint16_t at(int x, int y) { return frameBuffer[y * ScreenWidth + x]; }

TEST_F(Hud, ChartColoursAndBlinks) {
  struct Cell {
    int value, colour;
  } cells[] = {{TileLand, 9},   {TileBuilding, 3}, {TileHill, 3},       {TileWater, 0 + 13},
               {TilePort, 14},  {TileBushes, 5},   {TileTrees, 5},      {TileRockA, 5},
               {TileRockC, 5},  {TileWhirlpool, 13}};
  for (const Cell& c : cells) EXPECT_EQ(chartColourIndex(c.value), c.colour) << c.value;

  mapCell(0, 0) = TileLand;
  mapCell(54, 54) = TileHill;
  mapCell(55, 10) = TileLand;  // column 55 is not drawn
  ports[0]->state = PortBuying;
  ports[1]->state = PortHasCargo;
  ports[2]->state = PortHasRepairs;  // ports[3..5] idle: plain port colour
  for (int i = 0; i < 6; i++) mapCell(ports[i]->x, ports[i]->y) = TilePort;
  ships.push_back(std::unique_ptr<Ship>(new Ship{}));
  ships[1]->x = 100;  // cell (6, 12)
  ships[1]->y = 200;
  ships[1]->health = 2;
  ships.push_back(std::unique_ptr<Ship>(new Ship{}));
  ships[2]->x = 300;  // sinking: not shown
  ships[2]->y = 300;
  ships[2]->health = 0;
  playerShip->x = 0;
  playerShip->y = 0;
  for (int tick = 0; tick < 120; tick++) {
    frameTick = tick;
    clearFrame();
    drawSeaChart();
    SCOPED_TRACE("frameTick " + std::to_string(tick));
    int t12 = tick % 12;
    EXPECT_EQ(at(52 + 10, 32 + 20), paletteColour(t12 <= 6 ? 9 : 14));   // buying
    EXPECT_EQ(at(52 + 11, 32 + 20), paletteColour(t12 <= 8 ? 3 : 14));   // cargo
    EXPECT_EQ(at(52 + 12, 32 + 20), paletteColour(t12 <= 8 ? 3 : 14));   // repairs
    EXPECT_EQ(at(52 + 13, 32 + 20), paletteColour(14));                  // idle
    uint16_t shipColour = paletteColour(tick % 24 <= 8 ? 15 : 6);
    EXPECT_EQ(at(52 + 6, 32 + 12), shipColour);
    EXPECT_EQ(at(52 + 18, 32 + 18), paletteColour(13));
    // The player's X at world (0, 0): centre (52, 32) over the land cell, four corners.
    EXPECT_EQ(at(52, 32), shipColour);
    EXPECT_EQ(at(53, 31), shipColour);
    EXPECT_EQ(at(51, 33), shipColour);
    EXPECT_EQ(at(53, 32), paletteColour(13));
    EXPECT_EQ(at(52 + 54, 32 + 54), paletteColour(3));
    if (HasFailure()) return;
  }
  // Row and column 55 are never drawn.
  clearFrame();
  drawSeaChart();
  std::memcpy(drawn, frameBuffer, sizeof drawn);
  mapCell(55, 10) = TileWater;
  mapCell(10, 55) = TileLand;
  clearFrame();
  drawSeaChart();
  EXPECT_EQ(differences(), 0);

  playerShip->x = 895;
  playerShip->y = 895;
  frameTick = 0;
  drawSeaChart();
  EXPECT_EQ(at(107, 87), paletteColour(15));
  EXPECT_EQ(at(106, 86), paletteColour(15));
  EXPECT_EQ(at(108, 88), paletteColour(15));
}

TEST_F(Hud, ShadeUnderChartAndDialogueOnly) {
  const uint16_t sea = paletteColour(2);
  for (int overlay : {None, Chart, Dialogue}) {
    seaOverlay = overlay;
    for (uint16_t& p : frameBuffer) p = sea;
    drawHud();
    // (130, 40) is covered by no HUD item, no chart and no dialogue panel.
    EXPECT_EQ(at(130, 40), overlay == None ? sea : uint16_t(shadePalette[2])) << overlay;
  }
}

TEST_F(Hud, CopesWithoutAShip) {
  // After the level has been cleared within a frame: no hearts, no compass, no X.
  std::srand(4);
  clearLevel();
  cargo = 3;
  for (int overlay : {None, Chart}) {
    seaOverlay = overlay;
    runHud();
    clearFrame();
    if (overlay == Chart) std::memset(shadeMask, 0xFF, sizeof shadeMask), applyShadeMask();
    composeHud(0, -1);
    if (overlay == Chart) drawSeaChart();
    EXPECT_EQ(differences(), 0) << overlay;
  }
}

}  // namespace
