// mapgen_test.cpp: the island generator: lane walks, the open-sea scans, islets into rocks,
// the draw order and the invariants every generated map keeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/random.h"
#include "world/map.h"
#include "world/mapgen.h"
#include "scripted_random.h"

namespace {

typedef std::set<std::pair<int, int>> CellSet;

void fillGrid(CoarseGrid grid, int8_t value) {
  for (int a = 0; a < CoarseSize; a++)
    for (int b = 0; b < CoarseSize; b++) grid[a][b] = value;
}

CellSet cellsOf(const CoarseGrid grid, int8_t value) {
  CellSet cells;
  for (int a = 0; a < CoarseSize; a++)
    for (int b = 0; b < CoarseSize; b++)
      if (grid[a][b] == value) cells.insert({a, b});
  return cells;
}


int drawsMade = 0;
int zeroRand() {
  drawsMade++;
  return 0;
}

class MapGen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(worldMap, 0, sizeof worldMap);
    script.clear();
    scriptAt = 0;
    drawsMade = 0;
  }
  void TearDown() override { setRandomSource(nullptr); }
};

TEST_F(MapGen, WalksCarveStaircasesWithTiesInY) {
  struct Case {
    int x0, y0, x1, y1;
    CellSet carved;
  } cases[] = {
      {0, 0, 3, 1, {{1, 0}, {1, 1}, {2, 1}, {3, 1}}},
      {0, 0, 2, 2, {{0, 1}, {1, 1}, {1, 2}, {2, 2}}},
      {5, 5, 2, 2, {{5, 4}, {4, 4}, {4, 3}, {3, 3}, {3, 2}, {2, 2}}},
      {4, 7, 4, 7, {}},                        // coinciding waypoints carve nothing
      {3, 9, 3, 6, {{3, 8}, {3, 7}, {3, 6}}},  // straight up
      {27, 0, 24, 0, {{26, 0}, {25, 0}, {24, 0}}},
  };
  for (const Case& c : cases) {
    CoarseGrid grid;
    fillGrid(grid, TileLand);
    walkLane(grid, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(cellsOf(grid, TileWater), c.carved)
        << "walk (" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << ")";
  }
}

TEST_F(MapGen, ScansClearWhatTheEdgesSee) {
  // Two lanes along rows 5 and 10 (a 0..20): the columns cannot clear rows 6..9 there, the
  // rows from the left edge can.
  CoarseGrid grid;
  fillGrid(grid, TileLand);
  for (int a = 0; a <= 20; a++) grid[a][5] = grid[a][10] = TileWater;
  clearOpenSea(grid);
  EXPECT_TRUE(cellsOf(grid, TileLand).empty());

  // Closing the left side with a lane in column 3 keeps a block of land although its right
  // side is open: the columns right of it were cleared first, so the right-to-left row scans
  // stop at once.
  fillGrid(grid, TileLand);
  for (int a = 0; a <= 20; a++) grid[a][5] = grid[a][10] = TileWater;
  for (int b = 5; b <= 10; b++) grid[3][b] = TileWater;
  clearOpenSea(grid);
  CellSet expected;
  for (int a = 4; a <= 20; a++)
    for (int b = 6; b <= 9; b++) expected.insert({a, b});
  EXPECT_EQ(cellsOf(grid, TileLand), expected);

  // A grid without any lane ends as open water; rock markers stop a scan like water.
  fillGrid(grid, TileLand);
  clearOpenSea(grid);
  EXPECT_TRUE(cellsOf(grid, TileLand).empty());
}

TEST_F(MapGen, IsletsBecomeRocksWithTheirDraws) {
  struct Case {
    std::vector<int> draws;  // mark, then cells (21,21), (21,20), (20,21), (20,20) [, look]
    int8_t rockCell;         // value of map cell (20, 20)
  } cases[] = {
      {{1, 3, 4, 1, 2, 2}, TileRockA},  // 2 % 3 = 2: -4 + 2
      {{1, 1, 1, 1, 1, 3}, TileRockC},
      {{3, 1, 1, 1, 6, 4}, TileRockB},
      {{1, 1, 1, 1, 5}, TileWater},     // 5 % 5 = 0: no rock, no look drawn
      {{0}, TileLand},                  // not marked: stays land, no cell draws
  };
  for (const Case& c : cases) {
    CoarseGrid grid;
    fillGrid(grid, TileWater);
    grid[10][10] = TileLand;
    grid[1][5] = TileLand;  // an islet on the edge ring is never considered
    scriptDraws(c.draws);
    markIslets(grid);
    enlargeIntoMap(grid);
    EXPECT_EQ(scriptAt, c.draws.size());
    EXPECT_EQ(mapCell(20, 20), c.rockCell);
    int8_t others = c.rockCell == TileLand ? int8_t(TileLand) : int8_t(TileWater);
    EXPECT_EQ(mapCell(21, 20), others);
    EXPECT_EQ(mapCell(20, 21), others);
    EXPECT_EQ(mapCell(21, 21), others);
    EXPECT_EQ(mapCell(2, 10), TileLand);
  }
}

TEST_F(MapGen, WaypointsAndOverridesDrawInOrder) {
  // All draws 0: waypoint 0 becomes (27, 27) through the overrides, every other one (0, 0).
  // The only lane is the diagonal from (27, 27) to (0, 0), walked twice; nothing is enclosed,
  // so the map is empty after the 54 waypoint and 4 override draws.
  setRandomSource(zeroRand);
  std::memset(worldMap, 7, sizeof worldMap);
  generateIslands();
  EXPECT_EQ(drawsMade, 58);
  for (int i = 0; i < MapSize * MapSize; i++) ASSERT_EQ(worldMap[i], TileWater) << i;
}


TEST_F(MapGen, GenerationUsesItsDrawsInOrder) {
  // Waypoints x then y in turn, overrides x = 0, y = 0, x = 27, y = 27, the lanes, the
  // closing walk from the corner, then the islet and enlargement draws: rebuilt here from
  // the logged values, the map must come out cell for cell the same.
  for (unsigned seed : {1u, 77u, 4242u, 90001u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    logState = seed;
    drawLog.clear();
    setRandomSource(loggingRand);
    generateIslands();
    WorldMap generated;
    std::memcpy(generated, worldMap, sizeof generated);

    ASSERT_GE(drawLog.size(), 58u);
    int wx[27], wy[27];
    for (int i = 0; i < 27; i++) {
      wx[i] = drawLog[2 * i] % 27;
      wy[i] = drawLog[2 * i + 1] % 27;
    }
    wx[drawLog[54] % 27] = 0;
    wy[drawLog[55] % 27] = 0;
    wx[drawLog[56] % 27] = 27;
    wy[drawLog[57] % 27] = 27;
    CoarseGrid grid;
    fillGrid(grid, TileLand);
    for (int i = 0; i < 26; i++) walkLane(grid, wx[i], wy[i], wx[i + 1], wy[i + 1]);
    walkLane(grid, 0, 0, wx[0], wy[0]);
    clearOpenSea(grid);
    replayPos = 58;
    setRandomSource(replayRand);
    std::memset(worldMap, 9, sizeof worldMap);
    markIslets(grid);
    enlargeIntoMap(grid);
    EXPECT_EQ(replayPos, drawLog.size());
    EXPECT_EQ(std::memcmp(worldMap, generated, sizeof generated), 0);
  }
}

TEST_F(MapGen, DecorationDrawsOnlyForPlainLand) {
  struct Case {
    std::vector<int> draws;  // for the land cell (10, 12)
    int8_t result;
  } cases[] = {
      {{0}, TileLand},  {{2}, TileLand},        {{1, 1}, TileBuilding}, {{4, 21}, TileBuilding},
      {{1, 0}, TileHill}, {{1, 2}, TileHill},   {{1, 3, 0}, TileBushes}, {{1, 19, 1}, TileTrees},
      {{7, 43, 6}, TileBushes},
  };
  for (const Case& c : cases) {
    std::memset(worldMap, 0, sizeof worldMap);
    mapCell(10, 12) = TileLand;
    mapCell(10, 13) = TileHill;     // already decorated: no draw
    mapCell(9, 12) = TilePort;      // a port placed before the decoration: no draw
    mapCell(55, 20) = TileLand;     // column 55 and row 55 are not visited
    mapCell(20, 55) = TileLand;
    mapCell(30, 30) = TileRockB;
    scriptDraws(c.draws);
    decorateLand();
    EXPECT_EQ(scriptAt, c.draws.size()) << int(c.result);
    EXPECT_EQ(mapCell(10, 12), c.result) << c.draws[0];
    EXPECT_EQ(mapCell(10, 13), TileHill);
    EXPECT_EQ(mapCell(55, 20), TileLand);
    EXPECT_EQ(mapCell(20, 55), TileLand);
  }
}

TEST_F(MapGen, GeneratedMapsKeepTheirInvariants) {
  int withLand = 0;
  for (unsigned seed = 1; seed <= 3000; seed++) {
    std::srand(seed);
    generateIslands();
    if (seed % 2 == 0) decorateLand();  // decoration keeps land land
    bool anyLand = false;
    for (int x = 0; x < MapSize; x++) {
      for (int y = 0; y < MapSize; y++) {
        int v = mapCell(x, y);
        ASSERT_TRUE(v == TileWater || isLand(v) || v == TileRockA || v == TileRockB ||
                    v == TileRockC)
            << "seed " << seed << " cell " << x << "," << y << " = " << v;
        if (x < 2 || y < 2 || x > 53 || y > 53) {
          ASSERT_EQ(v, TileWater) << "seed " << seed << " border cell " << x << "," << y;
        }
        if (v < 0) {
          ASSERT_TRUE(x % 2 == 0 && y % 2 == 0 && x >= 4 && x <= 50 && y >= 4 && y <= 50)
              << "seed " << seed << " rock at " << x << "," << y;
          ASSERT_EQ(mapCell(x + 1, y), TileWater);
          ASSERT_EQ(mapCell(x, y + 1), TileWater);
          ASSERT_EQ(mapCell(x + 1, y + 1), TileWater);
        }
        if (x % 2 == 0 && y % 2 == 0) {
          bool land = isLand(v);
          ASSERT_EQ(isLand(mapCell(x + 1, y)), land) << "seed " << seed << " at " << x << "," << y;
          ASSERT_EQ(isLand(mapCell(x, y + 1)), land) << "seed " << seed << " at " << x << "," << y;
          ASSERT_EQ(isLand(mapCell(x + 1, y + 1)), land) << "seed " << seed;
        }
        anyLand = anyLand || isLand(v);
      }
    }
    withLand += anyLand;
  }
  EXPECT_GT(withLand, 2900);  // nearly every map has islands
}

TEST(IsLand, ReadsTheCellAsASignedByte) {
  EXPECT_FALSE(isLand(TileWater));
  EXPECT_FALSE(isLand(TilePort));
  for (int v = TileLand; v <= TileTrees; v++) {
    EXPECT_TRUE(isLand(v));
  }
  EXPECT_FALSE(isLand(TileRockA));
  EXPECT_FALSE(isLand(TileWhirlpool));
  EXPECT_FALSE(isLand(206));  // the whirlpool's byte
}

}  // namespace
