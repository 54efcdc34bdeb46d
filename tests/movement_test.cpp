// movement_test.cpp: ship movement against small hand-made maps: one axis at a time, the
// coast slide and its heading, the map edges, passable cells and the moves refused outright.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "sea/movement.h"
#include "sea/ships.h"
#include "world/map.h"

namespace {

void fillMap(int value) { std::memset(worldMap, value, sizeof worldMap); }

void fillColumn(int cx, int value) {
  for (int cy = 0; cy < MapSize; cy++) mapCell(cx, cy) = int8_t(value);
}

void fillRow(int cy, int value) {
  for (int cx = 0; cx < MapSize; cx++) mapCell(cx, cy) = int8_t(value);
}

Ship sailingShip(int x, int y) {
  Ship s = {};
  s.x = x;
  s.y = y;
  s.prevX = -100;
  s.prevY = -100;
  s.faceX = 1;
  s.faceY = 0;
  s.sailFrame = -1;
  s.health = 5;
  return s;
}

class Movement : public ::testing::Test {
 protected:
  void SetUp() override { fillMap(TileWater); }
  void TearDown() override { fillMap(TileWater); }
};

TEST_F(Movement, ProbeReadsTheCellOrTheMapEdges) {
  mapCell(3, 0) = TileLand;
  mapCell(4, 0) = TileRockA;
  mapCell(5, 0) = TilePort;
  mapCell(6, 0) = TileWhirlpool;
  mapCell(7, 0) = TileRockC;
  mapCell(8, 0) = TileTrees;
  struct Case {
    int px, py;
    bool blocked;
  } cases[] = {
      {0, 0, false},      {-1, 0, true},      // left of the map is blocked on the pixel
      {0, -15, false},    {0, -16, true},     // above it only from -16 on
      {895, 895, false},  {896, 0, true},  {0, 896, true},
      {3 * 16, 5, true},  {4 * 16 + 15, 15, true},    // land, rock
      {5 * 16, 0, false}, {6 * 16 + 8, 8, false},     // port, whirlpool
      {7 * 16, 0, true},  {8 * 16, -1, true},         // rock; y -1 reads row 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(probeBlocked(c.px, c.py), c.blocked) << c.px << ", " << c.py;
}

// One step on a hand-made map and where the ship ends up.
struct StepCase {
  const char* name;
  std::function<void()> map;
  int x, y, dx, dy, turn;
  int result, endX, endY, faceX, faceY;
};

TEST_F(Movement, StepsAgainstTheMap) {
  const StepCase cases[] = {
      // Land in row 7 (y 112..127): the bottom probes at y + 13 may not reach 112.
      {"blocked only vertically, still moves across", [] { fillRow(7, TileLand); },
       100, 98, 1, 1, 1, 1, 101, 98, 1, 0},
      // Cell (7, 7) alone is land: the moved box would touch it at its bottom-right
      // corner, but each axis is tested alone and the horizontal test keeps the old y.
      {"diagonal past a corner only the moved box touches", [] { mapCell(7, 7) = TileLand; },
       104, 98, 1, 1, 1, 1, 105, 99, 1, 1},
      {"diagonal into a coast slides along it", [] { fillColumn(7, TileHill); },
       104, 100, 1, -1, 1, 1, 104, 99, 0, -1},
      {"diagonal into a corner is refused", [] { fillColumn(7, TileHill); fillRow(4, TileLand); },
       104, 87, 1, -1, 1, 0, 104, 87, 1, 0},
      {"rocks block like land", [] { fillColumn(7, TileRockB); },
       104, 100, 1, 0, 1, 0, 104, 100, 1, 0},
      {"port cells are passable", [] { fillColumn(7, TilePort); },
       104, 100, 1, 0, 1, 1, 105, 100, 1, 0},
      {"whirlpool cells are passable", [] { fillColumn(7, TileWhirlpool); },
       104, 100, 1, 0, 1, 1, 105, 100, 1, 0},
      // Left edge: a probe left of pixel 0 blocks, so x stops at 7.
      {"left edge, x 8 to 7", [] {}, 8, 100, -1, 0, 1, 1, 7, 100, -1, 0},
      {"left edge, x 7 refused", [] {}, 7, 100, -1, 0, 1, 0, 7, 100, 1, 0},
      {"left edge, diagonal keeps the vertical part", [] {}, 7, 100, -1, 1, 1, 1, 7, 101, 0, 1},
      // Top edge: the top probe reads row 0 down to -15, so y reaches -8 and no further.
      {"top edge, y -7 to -8", [] {}, 100, -7, 0, -1, 1, 1, 100, -8, 0, -1},
      {"top edge, y -8 to -9 refused", [] {}, 100, -8, 0, -1, 1, 0, 100, -8, 1, 0},
      {"top edge, sideways at y -8 over water", [] {}, 100, -8, 1, 0, 1, 1, 101, -8, 1, 0},
      {"top edge, sideways at y -8 refused by land in row 0", [] { mapCell(6, 0) = TileLand; },
       100, -8, 1, 0, 1, 0, 100, -8, 1, 0},
      {"right edge", [] {}, 888, 100, 1, 0, 1, 0, 888, 100, 1, 0},
      {"bottom edge", [] {}, 100, 882, 0, 1, 1, 0, 100, 882, 1, 0},
      {"no step at all", [] {}, 100, 100, 0, 0, 1, 0, 100, 100, 1, 0},
      {"turn value comes back", [] {}, 100, 100, 0, 1, 3, 3, 100, 101, 0, 1},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    fillMap(TileWater);
    c.map();
    Ship s = sailingShip(c.x, c.y);
    EXPECT_EQ(moveShip(&s, c.dx, c.dy, c.turn), c.result);
    EXPECT_EQ(s.x, c.endX);
    EXPECT_EQ(s.y, c.endY);
    EXPECT_EQ(s.faceX, c.faceX);
    EXPECT_EQ(s.faceY, c.faceY);
    if (c.result) {
      EXPECT_EQ(s.prevX, c.x);
      EXPECT_EQ(s.prevY, c.y);
      EXPECT_EQ(s.sailFrame, 15);
    } else {
      // A refused move changes nothing at all.
      EXPECT_EQ(s.prevX, -100);
      EXPECT_EQ(s.prevY, -100);
      EXPECT_EQ(s.sailFrame, -1);
    }
  }
}

TEST_F(Movement, FiringHitOrSunkShipsCannotMoveEvenWithoutTurning) {
  void (*const states[])(Ship&) = {
      [](Ship& s) { s.fireTimer = 1; },
      [](Ship& s) { s.hitTimer = 1; },
      [](Ship& s) { s.health = 0; },
      [](Ship& s) { s.health = -2; },
  };
  for (auto setState : states) {
    for (int turn : {0, 1}) {
      Ship s = sailingShip(100, 100);
      setState(s);
      Ship before = s;
      EXPECT_EQ(moveShip(&s, 1, 1, turn), 0);
      EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
    }
  }
  EXPECT_EQ(moveShip(nullptr, 1, 1, 1), 0);
}

TEST_F(Movement, PullWithoutTurningKeepsHeadingAndSails) {
  Ship s = sailingShip(100, 100);
  s.faceX = -1;
  s.faceY = 1;
  EXPECT_EQ(moveShip(&s, 1, -1, 0), 1);
  EXPECT_EQ(s.x, 101);
  EXPECT_EQ(s.y, 99);
  EXPECT_EQ(s.faceX, -1);
  EXPECT_EQ(s.faceY, 1);
  EXPECT_EQ(s.sailFrame, -1);
}

TEST_F(Movement, SpinningShipMovesButKeepsTheWhirlpoolsHeading) {
  Ship s = sailingShip(100, 100);
  s.spinTimer = 30;
  s.faceX = 0;
  s.faceY = -1;
  EXPECT_EQ(moveShip(&s, 1, 1, 1), 1);
  EXPECT_EQ(s.x, 101);
  EXPECT_EQ(s.y, 101);
  EXPECT_EQ(s.faceX, 0);
  EXPECT_EQ(s.faceY, -1);
  EXPECT_EQ(s.sailFrame, -1);
}

TEST_F(Movement, SailAnimationRestartsOnlyOnceRunDown) {
  Ship s = sailingShip(100, 100);
  s.sailFrame = 4;
  moveShip(&s, 1, 0, 1);
  EXPECT_EQ(s.sailFrame, 4);
  s.sailFrame = -1;
  moveShip(&s, 1, 0, 1);
  EXPECT_EQ(s.sailFrame, 15);
}

}  // namespace
