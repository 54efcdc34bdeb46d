// render.cpp: draws the island map under the camera each sea frame: land tiles, a coast
// piece chosen from the neighbours of every water cell, and the port, whirlpool and rock
// overlays.
#include "game/state.h"
#include "world/render.h"

#include <algorithm>

#include "assets/art.h"
#include "gfx/framebuffer.h"
#include "sea/ships.h"
#include "world/map.h"

namespace {

constexpr int TileSize = 16;         // world pixels per cell
constexpr int VisibleColumns = 12;   // enough for 160 pixels at any fine scroll
constexpr int VisibleRows = 9;       // enough for 120 pixels
constexpr int CornerSlotBase = 13;   // TileSheet slot 13 + cornerCode
constexpr int LandSlotBase = 16;     // TileSheet slot 16 + land value
constexpr int PortFrameTicks = 5;    // frameTick per port frame, 8 frames
constexpr int WhirlFrameTicks = 5;   // 4 frames
constexpr int RockFrameTicks = 10;   // 6 frames
constexpr int RockOverhang = 4;      // pixels a 24 x 24 rock reaches past its cell

}  // namespace

int coastMask(int x, int y) {
  return (landAt(x, y - 1) ? 1 : 0) + (landAt(x - 1, y) ? 2 : 0) + (landAt(x + 1, y) ? 4 : 0) +
         (landAt(x, y + 1) ? 8 : 0);
}

int cornerCode(int x, int y) {
  return (landAt(x + 1, y + 1) ? 1 : 0) + (landAt(x - 1, y + 1) ? 2 : 0) +
         (landAt(x + 1, y - 1) ? 3 : 0) + (landAt(x - 1, y - 1) ? 4 : 0);
}

int baseTileSlot(int x, int y) {
  int v = mapCell(x, y);
  // Values past TileTrees never come from the generator; they get the spare forest slot.
  if (isLand(v)) return LandSlotBase + std::min(v, int(TileTrees) + 1);
  int mask = coastMask(x, y);
  if (mask != 0) return mask - 1;
  int corner = cornerCode(x, y);
  return corner != 0 ? CornerSlotBase + corner : -1;
}

// Only reads the map, so with no picture wanted it has nothing to do (its tile choice costs
// more than a sea frame's own work).
void drawWorldMap(int firstColumn, int firstRow) {
  if (!pictureWanted || !playerShip || firstColumn >= MapSize || firstRow >= MapSize) return;
  const uint16_t key = paletteColour(2);
  int lastColumn = std::min(firstColumn + VisibleColumns - 1, MapSize - 1);
  int lastRow = std::min(firstRow + VisibleRows - 1, MapSize - 1);
  // Truncating remainders: a ship above or left of the map scrolls smoothly across 0.
  int fineX = playerShip->x % TileSize;
  int fineY = playerShip->y % TileSize;
  for (int x = std::max(firstColumn, 0); x <= lastColumn; x++) {
    int sx = TileSize * (x - firstColumn) - fineX;
    for (int y = std::max(firstRow, 0); y <= lastRow; y++) {
      int sy = TileSize * (y - firstRow) - fineY;
      int v = mapCell(x, y);
      int slot = baseTileSlot(x, y);
      if (slot >= 0) blitSprite16(sx, sy, TileSheet[slot], key);
      if (v == TilePort) {
        // Where the port's land lies: 0 below, 1 left, 2 right, 3 above.
        int o = (landAt(x, y - 1) ? 3 : 0) + (landAt(x - 1, y) ? 1 : 0) +
                (landAt(x + 1, y) ? 2 : 0);
        // Only a hand-made map gives a port more than one land neighbour.
        o = std::min(o, 3);
        blitSprite16(sx, sy, portTiles[8 * o + (frameTick / PortFrameTicks) % 8], key);
      } else if (v == TileWhirlpool) {
        blitSprite16(sx, sy, whirlpoolTiles[(frameTick / WhirlFrameTicks) % 4], key);
      } else if (v < 0) {
        int look = std::min(-1 - v, 3);
        blitSprite24(sx - RockOverhang, sy - RockOverhang,
                     rockSprites[6 * look + (frameTick / RockFrameTicks) % 6], key);
      }
    }
  }
}
