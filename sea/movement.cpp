// movement.cpp: every ship move, tested against the map one axis at a time; called for the
// player's steering, pirates following their paths and whirlpools pulling.
#include "sea/movement.h"

#include "sea/ships.h"
#include "world/map.h"

namespace {

// The collision probes around a ship's position: two columns and three rows. The box is
// taller below the position than above it, so a ship can sit with its bow near a coast.
constexpr int ProbeColumn = 7;   // pixels left and right of x
constexpr int ProbeTop = -7;     // pixels from y
constexpr int ProbeMiddle = 7;
constexpr int ProbeBottom = 13;

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

bool probeBlocked(int px, int py) {
  // Left of the map is blocked on the pixel, but above it only from -16 on: a point in
  // -15..-1 truncates to row 0 and reads that row's cell.
  if (px < 0) return true;
  if (py <= -16 || px >= WorldPixels || py >= WorldPixels) return true;
  int cell = worldMap[(px / 16) * MapSize + py / 16];
  return !(cell == TileWater || cell == TilePort || cell == TileWhirlpool);
}

int moveShip(Ship* ship, int dx, int dy, int turn) {
  if (!ship) return 0;
  // A firing, shaking or sunk ship cannot be moved at all, not even by a whirlpool.
  if (ship->fireTimer > 0 || ship->hitTimer > 0 || ship->health <= 0) return 0;
  int x = ship->x;
  int y = ship->y;

  // Each probe sees the dy left by the ones before it, as the original order does; the
  // result is that dy is refused when any probe of the moved box is blocked.
  if (probeBlocked(x - ProbeColumn, y + dy + ProbeTop)) dy = 0;
  if (probeBlocked(x + ProbeColumn, y + dy + ProbeTop)) dy = 0;
  if (probeBlocked(x - ProbeColumn, y + dy + ProbeBottom)) dy = 0;
  if (probeBlocked(x + ProbeColumn, y + dy + ProbeBottom)) dy = 0;

  // The horizontal test uses the unmoved y, so a diagonal step slides along a coast.
  static const int rows[3] = {ProbeTop, ProbeMiddle, ProbeBottom};
  for (int row : rows) {
    if (probeBlocked(x + dx - ProbeColumn, y + row)) dx = 0;
    if (probeBlocked(x + dx + ProbeColumn, y + row)) dx = 0;
  }

  if (dx == 0 && dy == 0) return 0;
  ship->prevY = y;
  ship->prevX = x;
  ship->x = x + dx;
  ship->y = y + dy;
  if (turn == 0) return 1;
  // A spinning ship keeps the heading the whirlpool gives it.
  if (ship->spinTimer != 0) return turn;
  if (ship->sailFrame == -1) ship->sailFrame = 15;
  // A refused axis gives 0, so a ship sliding along a coast faces along it.
  ship->faceX = sign(dx);
  ship->faceY = sign(dy);
  return turn;
}
