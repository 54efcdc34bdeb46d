// pathsearch_test.cpp: the pirates' route search on hand-made maps, and against the plain
// list-scanning search on many random maps.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "pathsearch_oracle.h"
#include "sea/pathsearch.h"
#include "sea/ships.h"
#include "world/map.h"

namespace {

class PathSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(worldMap, TileWater, sizeof worldMap);
    ships.clear();
    ships.push_back(std::make_unique<Ship>());
    ships.push_back(std::make_unique<Ship>());
    playerShip = ships[0].get();
    pirate = ships[1].get();
    pirate->waypointX = 123;
    pirate->waypointY = 456;
  }
  void TearDown() override {
    ships.clear();
    playerShip = nullptr;
    oracle::release();
  }
  // Ships at the middle of the given cells.
  void place(int px, int py, int gx, int gy, int stuck = 0) {
    pirate->x = px * 16 + 8;
    pirate->y = py * 16 + 5;
    pirate->stuckTimer = stuck;
    playerShip->x = gx * 16 + 8;
    playerShip->y = gy * 16 + 6;
  }
  // The cell of the waypoint, (-1, -1) for none.
  std::pair<int, int> stepCell() {
    if (pirate->waypointX == -1) return {-1, -1};
    EXPECT_EQ(pirate->waypointX % 16, 8);
    EXPECT_EQ(pirate->waypointY % 16, 0);
    return {pirate->waypointX / 16, pirate->waypointY / 16};
  }
  Ship* pirate = nullptr;
};

TEST_F(PathSearchTest, FirstStepOnOpenWater) {
  struct Case {
    int sx, sy, gx, gy, stuck;
    int stepX, stepY;
  } cases[] = {
      {10, 10, 20, 13, 0, 11, 10},  // off the axes: orthogonal first
      {10, 10, 20, 10, 0, 11, 10},  // same row
      {10, 10, 10, 3, 0, 10, 9},    // same column
      {10, 10, 13, 13, 0, 11, 11},  // exact diagonal
      {10, 10, 7, 7, 0, 9, 9},
      // Farther along the diagonal the integer ratio no longer favours the diagonal
      // neighbour, and the orthogonal one that joined the open list last wins the tie.
      {10, 10, 14, 14, 0, 11, 10},
      {10, 10, 13, 13, 50, 11, 10},  // stuck: no diagonal even on the diagonal
      {10, 10, 11, 11, 0, 11, 11},   // goal next door diagonally: the goal itself
      // Far apart on open water the ratio stays 1 for so long that 500 expansions run
      // out before the goal: no route.
      {0, 0, 55, 55, 0, -1, -1},
  };
  for (const Case& c : cases) {
    place(c.sx, c.sy, c.gx, c.gy, c.stuck);
    Ship reference = *pirate;
    oracle::searchPath(&reference, playerShip);
    searchPath(pirate);
    EXPECT_EQ(pirate->waypointX, reference.waypointX);
    EXPECT_EQ(stepCell(), std::make_pair(c.stepX, c.stepY))
        << "from (" << c.sx << ", " << c.sy << ") to (" << c.gx << ", " << c.gy << ")";
  }
}

TEST_F(PathSearchTest, SameCellKeepsTheOldWaypoint) {
  place(7, 7, 7, 7);
  pirate->y = 7 * 16 + 1;  // other pixels, same cell
  searchPath(pirate);
  EXPECT_EQ(pirate->waypointX, 123);
  EXPECT_EQ(pirate->waypointY, 456);
}

TEST_F(PathSearchTest, EnclosedGoalGivesNoWaypoint) {
  // The player's cell ringed by rocks and land.
  for (int x = 29; x <= 31; x++)
    for (int y = 29; y <= 31; y++) mapCell(x, y) = (x + y) % 2 ? TileRockA : TileLand;
  mapCell(30, 30) = TileWater;
  place(10, 10, 30, 30);
  searchPath(pirate);
  EXPECT_EQ(stepCell(), std::make_pair(-1, -1));
  // A start boxed in on its own runs the open list empty long before 500 expansions.
  place(30, 30, 10, 10);
  searchPath(pirate);
  EXPECT_EQ(stepCell(), std::make_pair(-1, -1));
}

TEST_F(PathSearchTest, PortsAndWhirlpoolsArePassableLandIsNot) {
  // A wall across column 12 with one gap; the gap's cell decides.
  for (int y = 0; y < MapSize; y++) mapCell(12, y) = TileLand;
  for (int8_t gap : {int8_t(TilePort), int8_t(TileWhirlpool), int8_t(TileBushes)}) {
    mapCell(12, 30) = gap;
    place(10, 30, 14, 30);
    searchPath(pirate);
    if (gap == TileBushes)
      EXPECT_EQ(stepCell(), std::make_pair(-1, -1));
    else
      EXPECT_EQ(stepCell(), std::make_pair(11, 30)) << int(gap);
  }
}

TEST_F(PathSearchTest, StuckPiratesRouteOrthogonallyOnly) {
  // A line of land along x + y = 40: an orthogonal step changes x + y by one and cannot
  // cross it, a diagonal step from x + y = 39 to 41 squeezes between two land corners.
  for (int x = 0; x <= 40; x++) mapCell(x, 40 - x) = TileLand;
  place(19, 20, 22, 21, 0);
  searchPath(pirate);
  EXPECT_NE(stepCell(), std::make_pair(-1, -1));
  place(19, 20, 22, 21, 200);
  searchPath(pirate);
  EXPECT_EQ(stepCell(), std::make_pair(-1, -1));
}

// Random maps of several kinds, so the comparison meets ties, re-parenting, dead ends,
// rocks, enclosed goals and searches cut off at 500 expansions.
void fillRandomMap(std::mt19937& rng, int kind) {
  auto roll = [&](int n) { return int(rng() % unsigned(n)); };
  std::memset(worldMap, TileWater, sizeof worldMap);
  switch (kind) {
    case 0:  // open water with scattered rocks
      for (int i = roll(200); i > 0; i--) mapCell(roll(56), roll(56)) = int8_t(-2 - roll(3));
      break;
    case 1: {  // blob islands
      for (int i = roll(25) + 3; i > 0; i--) {
        int cx = roll(56), cy = roll(56), r = roll(7) + 1;
        for (int x = cx - r; x <= cx + r; x++)
          for (int y = cy - r; y <= cy + r; y++)
            if (x >= 0 && x < 56 && y >= 0 && y < 56 &&
                (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
              mapCell(x, y) = int8_t(TileLand + roll(5));
      }
      break;
    }
    case 2:  // dense noise: many dead ends and enclosed pockets
      for (int i = 0; i < MapSize * MapSize; i++)
        if (roll(100) < 30 + roll(20)) worldMap[i] = TileLand;
      break;
    case 3: {  // long walls with gaps, like a maze of dead ends
      for (int w = roll(12) + 4; w > 0; w--) {
        bool across = roll(2);
        int at = roll(56), from = roll(56), len = roll(50) + 5;
        for (int i = from; i < from + len && i < 56; i++) {
          if (roll(15) == 0) continue;
          if (across)
            mapCell(i, at) = TileLand;
          else
            mapCell(at, i) = TileLand;
        }
      }
      break;
    }
    default: {  // U-shaped traps and boxes, with ports and whirlpools sprinkled in
      for (int b = roll(8) + 2; b > 0; b--) {
        int x0 = roll(50), y0 = roll(50), w = roll(12) + 3, h = roll(12) + 3;
        int open = roll(5);  // 4: closed box
        for (int x = x0; x <= x0 + w && x < 56; x++)
          for (int y = y0; y <= y0 + h && y < 56; y++) {
            bool edge = x == x0 || y == y0 || x == x0 + w || y == y0 + h;
            bool gapSide = (open == 0 && x == x0) || (open == 1 && x == x0 + w) ||
                           (open == 2 && y == y0) || (open == 3 && y == y0 + h);
            if (edge && !gapSide) mapCell(x, y) = roll(4) ? TileLand : TileRockB;
          }
      }
      for (int i = roll(30); i > 0; i--) {
        int x = roll(56), y = roll(56);
        if (mapCell(x, y) == TileWater) mapCell(x, y) = roll(2) ? TilePort : TileWhirlpool;
      }
      break;
    }
  }
}

TEST_F(PathSearchTest, AgreesWithThePlainSearchOnRandomMaps) {
  std::mt19937 rng(20240607);
  auto roll = [&](int n) { return int(rng() % unsigned(n)); };
  Ship oraclePirate{};
  int routes = 0, noRoutes = 0, checked = 0;
  for (int map = 0; map < 1200; map++) {
    fillRandomMap(rng, map % 5);
    for (int trial = 0; trial < 8; trial++) {
      // Pixel positions, so the truncation of y = -8 .. -1 to row 0 is met as well.
      pirate->x = roll(896);
      pirate->y = roll(904) - 8;
      playerShip->x = roll(896);
      playerShip->y = roll(904) - 8;
      if (roll(4) == 0) {  // near each other, where ties and re-parenting are common
        playerShip->x = std::min(895, std::max(0, pirate->x + roll(161) - 80));
        playerShip->y = std::min(895, std::max(0, pirate->y + roll(161) - 80));
      }
      pirate->stuckTimer = roll(3) == 0 ? roll(200) + 1 : -roll(2);
      pirate->waypointX = oraclePirate.waypointX = roll(1000);
      pirate->waypointY = oraclePirate.waypointY = roll(1000);
      oraclePirate.x = pirate->x;
      oraclePirate.y = pirate->y;
      oraclePirate.stuckTimer = pirate->stuckTimer;
      searchPath(pirate);
      oracle::searchPath(&oraclePirate, playerShip);
      ASSERT_EQ(pirate->waypointX, oraclePirate.waypointX)
          << "map " << map << " trial " << trial << " from (" << pirate->x << ", " << pirate->y
          << ") to (" << playerShip->x << ", " << playerShip->y << ") stuck "
          << pirate->stuckTimer;
      ASSERT_EQ(pirate->waypointY, oraclePirate.waypointY) << "map " << map << " trial " << trial;
      checked++;
      (oraclePirate.waypointX == -1 ? noRoutes : routes)++;
    }
  }
  // Both outcomes must be well represented for the comparison to mean something.
  EXPECT_GT(routes, checked / 4);
  EXPECT_GT(noRoutes, checked / 20);
}

}  // namespace
