// hud.cpp: the heads-up display drawn last in every sea frame (gold, cargo and compass,
// hearts, cannonballs), the sea chart behind the Start button, and the dialogue box while
// one covers sea play.
#include "game/state.h"
#include "world/hud.h"

#include <cstring>

#include "assets/art.h"
#include "gfx/framebuffer.h"
#include "gfx/text.h"
#include "screens/dialogue.h"
#include "sea/ports.h"
#include "sea/ships.h"
#include "sea/shots.h"
#include "world/level.h"
#include "world/map.h"

namespace {

constexpr int CompassSlack = 6;     // pixels within which the compass counts an axis as reached
constexpr int ChartFrameX = 45;     // the 72 x 72 parchment
constexpr int ChartFrameY = 24;
constexpr int ChartFrameSize = 72;
constexpr int ChartMapX = 52;       // screen pixel of map cell (0, 0)
constexpr int ChartMapY = 32;
constexpr int ChartCells = 55;      // row and column 55 are always water and not shown

// Needle slot for 3 * sx + sy + 4.
const int needleTable[9] = {1, 2, 3, 0, 4, 4, 7, 6, 5};

int sideOf(int target, int own) {
  if (target > own + CompassSlack) return 1;
  if (target < own - CompassSlack) return -1;
  return 0;
}

// Ship and player markers: off-white for 9 of every 24 ticks, red otherwise.
uint16_t shipBlinkColour() { return paletteColour(frameTick % 24 <= 8 ? 15 : 6); }

}  // namespace

int compassNeedleSlot(int targetX, int targetY, int shipX, int shipY) {
  return needleTable[3 * sideOf(targetX, shipX) + sideOf(targetY, shipY) + 4];
}

int chartColourIndex(int cellValue) {
  switch (cellValue) {
    case TileLand: return 9;
    case TileBuilding:
    case TileHill: return 3;
    case TileWater:
    case TileWhirlpool: return 13;
    case TilePort: return 14;
    default: return 5;
  }
}

void drawSeaChart() {
  const uint16_t key = paletteColour(2);
  blitPacked(ChartFrameX, ChartFrameY, ChartFrameSize, ChartFrameSize, chartFrame[0], key);

  for (int x = 0; x < ChartCells && pictureWanted; x++) {
    uint16_t* column = frameBuffer + ChartMapY * ScreenWidth + ChartMapX + x;
    for (int y = 0; y < ChartCells; y++)
      column[y * ScreenWidth] = paletteColour(chartColourIndex(mapCell(x, y)));
  }

  for (const auto& ship : ships) {
    if (ship.get() == playerShip || ship->health <= 0) continue;
    putPixel(ship->x / 16 + ChartMapX, ship->y / 16 + ChartMapY, shipBlinkColour());
  }

  for (const auto& port : ports) {
    if (port->state == PortIdle) continue;
    int colour;
    if (port->state == PortBuying)
      colour = frameTick % 12 <= 6 ? 9 : 14;
    else
      colour = frameTick % 12 <= 8 ? 3 : 14;
    putPixel(port->x + ChartMapX, port->y + ChartMapY, paletteColour(colour));
  }

  if (playerShip) {
    int cx = playerShip->x / 16 + ChartMapX, cy = playerShip->y / 16 + ChartMapY;
    uint16_t colour = shipBlinkColour();
    putPixel(cx, cy, colour);
    putPixel(cx + 1, cy - 1, colour);
    putPixel(cx + 1, cy + 1, colour);
    putPixel(cx - 1, cy - 1, colour);
    putPixel(cx - 1, cy + 1, colour);
  }
}

void drawHud() {
  const uint16_t key = paletteColour(2);
  if (seaOverlay == Chart || seaOverlay == Dialogue) {
    std::memset(shadeMask, 0xFF, sizeof shadeMask);
    applyShadeMask();
  }
  if (slideOffset < 0) slideOffset++;
  const int o = slideOffset;

  blitSprite16(1, o + 1, coinIcon[frameTick / 12], key);
  char goldText[12];
  formatNumber(gold, goldText);
  // Brown one pixel higher, so the yellow digits carry a brown edge on top.
  drawText(11, o + 2, goldText, paletteColour(4));
  drawText(11, o + 3, goldText, paletteColour(14));

  if (cargo > 0) {
    for (int i = 0; i < cargo; i++) blitSprite16(133 - 10 * i, 109 - o, cargoIcon[0], key);
    if (compassTarget && playerShip) {
      blitSprite16(144, 103 - o, compassHousing, key);
      int slot = compassNeedleSlot(compassTarget->x * 16, compassTarget->y * 16, playerShip->x,
                                   playerShip->y);
      blitSprite8(148, 107 - o, compassNeedles[slot], key);
    }
  }

  if (playerShip)
    for (int j = 0; j < playerShip->health; j++)
      blitSprite16(150 - 10 * j, o + 1, heartIcon[0], key);

  for (int k = 0; k < ammo; k++) blitSprite8(9 * k, 111 - o, cannonballIcon[frameTick / 15], key);

  if (seaOverlay == Chart) {
    drawSeaChart();
  } else if (seaOverlay == Dialogue) {
    drawDialoguePanel();
    runTypewriter();
  }
}
