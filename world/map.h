// map.h: the 56 x 56 island map of the current set of islands and its generator.
#pragma once
#include <cstdint>

constexpr int MapSize = 56;        // cells per side; a cell is 16 x 16 world pixels
constexpr int WorldPixels = 896;   // MapSize * 16

enum Tile {
  TileWater = 0,
  TilePort = 1,
  TileLand = 2,
  TileBuilding = 3,
  TileHill = 4,
  TileBushes = 5,
  TileTrees = 6,
  TileRockA = -2,
  TileRockB = -3,
  TileRockC = -4,
  TileWhirlpool = -50
};

typedef int8_t WorldMap[MapSize * MapSize];
extern WorldMap worldMap;          // x-major: cell (x, y) at x * 56 + y

inline int8_t& mapCell(int x, int y) { return worldMap[x * MapSize + y]; }
inline bool isLand(int value) { return int8_t(value) > 1; }
// Neighbour tests: a cell outside the map counts as not land.
inline bool landAt(int x, int y) {
  return x >= 0 && y >= 0 && x < MapSize && y < MapSize && isLand(mapCell(x, y));
}

// Lanes, open sea, rocks and the 2x enlargement: the shape of a new set of islands.
void generateIslands();
// Buildings, hills, bushes and trees; run after the ports are placed.
void decorateLand();

// Draws cells (cx first, then cy, each rand() % 55) until one and its four neighbours are
// open water; where barrels, pirates and whirlpools appear. False, with no draws, when the
// map has no such cell at all, so a degenerate map cannot hang the game.
bool drawOpenWaterCell(int& cx, int& cy);
