// map.cpp: the island map and its generator: lanes through a coarse grid of land, open sea
// cleared from the edges, islets turned into rocks, the doubling and the decoration.
#include "world/map.h"

#include <cstdlib>

#include "platform/random.h"
#include "world/mapgen.h"

WorldMap worldMap = {};

namespace {

constexpr int WaypointCount = 27;
constexpr int WaypointRange = 27;   // waypoint coordinates 0..26, overrides put 0 and 27

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

void walkLane(CoarseGrid grid, int x0, int y0, int x1, int y1) {
  int nx = std::abs(x1 - x0), ny = std::abs(y1 - y0);
  int sx = sign(x1 - x0), sy = sign(y1 - y0);
  if (nx == 0 && ny == 0) return;
  int ix = 0, iy = 0, x = x0, y = y0;
  do {
    // Compares how far along each axis the next half step would be; a tie goes in y.
    if ((2 * iy + 1) * nx > (2 * ix + 1) * ny) {
      x += sx;
      ix++;
    } else {
      y += sy;
      iy++;
    }
    grid[x][y] = TileWater;
  } while (ix < nx || iy < ny);
}

void clearOpenSea(CoarseGrid grid) {
  for (int a = 0; a < CoarseSize; a++) {
    for (int b = 0; b < CoarseSize && grid[a][b] == TileLand; b++) grid[a][b] = TileWater;
    for (int b = CoarseSize - 1; b >= 0 && grid[a][b] == TileLand; b--) grid[a][b] = TileWater;
  }
  for (int b = 0; b < CoarseSize; b++) {
    for (int a = 0; a < CoarseSize && grid[a][b] == TileLand; a++) grid[a][b] = TileWater;
    for (int a = CoarseSize - 1; a >= 0 && grid[a][b] == TileLand; a--) grid[a][b] = TileWater;
  }
}

void markIslets(CoarseGrid grid) {
  for (int a = 2; a <= CoarseSize - 3; a++) {
    for (int b = 2; b <= CoarseSize - 3; b++) {
      if (grid[a][b] == TileLand && grid[a - 1][b] == TileWater &&
          grid[a + 1][b] == TileWater && grid[a][b - 1] == TileWater &&
          grid[a][b + 1] == TileWater && gameRand() % 2 == 1)
        grid[a][b] = TileRockMarker;
    }
  }
}

void enlargeIntoMap(const CoarseGrid grid) {
  // Backwards, so each marked islet draws for its four cells in this order, and for its
  // top-left cell's look last.
  for (int x = MapSize - 1; x >= 0; x--) {
    for (int y = MapSize - 1; y >= 0; y--) {
      int8_t v = grid[x / 2][y / 2];
      if (v != TileRockMarker) {
        mapCell(x, y) = v;
      } else if (gameRand() % 5 == 0) {
        mapCell(x, y) = TileWater;
      } else if (x % 2 == 0 && y % 2 == 0) {
        mapCell(x, y) = int8_t(TileRockC + gameRand() % 3);
      } else {
        mapCell(x, y) = TileWater;
      }
    }
  }
}

void generateIslands() {
  CoarseGrid grid;
  for (auto& column : grid)
    for (int8_t& cell : column) cell = TileLand;

  int wx[WaypointCount], wy[WaypointCount];
  for (int i = 0; i < WaypointCount; i++) {
    wx[i] = gameRand() % WaypointRange;
    wy[i] = gameRand() % WaypointRange;
  }
  // Every edge of the grid is touched by some waypoint.
  wx[gameRand() % WaypointRange] = 0;
  wy[gameRand() % WaypointRange] = 0;
  wx[gameRand() % WaypointRange] = CoarseSize - 1;
  wy[gameRand() % WaypointRange] = CoarseSize - 1;

  for (int i = 0; i + 1 < WaypointCount; i++) walkLane(grid, wx[i], wy[i], wx[i + 1], wy[i + 1]);
  walkLane(grid, 0, 0, wx[0], wy[0]);

  clearOpenSea(grid);

  markIslets(grid);
  enlargeIntoMap(grid);
}

void decorateLand() {
  for (int x = 0; x < MapSize - 1; x++) {
    for (int y = 0; y < MapSize - 1; y++) {
      int8_t& cell = mapCell(x, y);
      if (cell != TileLand || gameRand() % 3 != 1) continue;
      int t = gameRand() % 20;
      if (t == 1)
        cell = TileBuilding;
      else if (t == 0 || t == 2)
        cell = TileHill;
      else
        cell = int8_t(TileBushes + gameRand() % 2);
    }
  }
}

namespace {

bool isWaterCell(int cx, int cy) {
  return cx >= 0 && cy >= 0 && cx < MapSize && cy < MapSize && mapCell(cx, cy) == TileWater;
}

bool isOpenWaterCell(int cx, int cy) {
  return isWaterCell(cx, cy) && isWaterCell(cx - 1, cy) && isWaterCell(cx + 1, cy) &&
         isWaterCell(cx, cy - 1) && isWaterCell(cx, cy + 1);
}

}  // namespace

bool drawOpenWaterCell(int& cx, int& cy) {
  // Checked once up front, only where the draws can land (0..54), so a map without such a
  // cell gives up; on every other map the draws are those of a plain retry loop.
  bool any = false;
  for (int x = 0; x < MapSize - 1 && !any; x++)
    for (int y = 0; y < MapSize - 1 && !any; y++) any = isOpenWaterCell(x, y);
  if (!any) return false;
  do {
    cx = gameRand() % (MapSize - 1);
    cy = gameRand() % (MapSize - 1);
  } while (!isOpenWaterCell(cx, cy));
  return true;
}
