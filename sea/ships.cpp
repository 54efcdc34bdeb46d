// ships.cpp: ship records, pirate behaviour and arrivals, the two ship drawing passes; the
// sea frame runs them once per frame.
#include "game/state.h"
#include "sea/ships.h"

#include <algorithm>
#include <cstdlib>

#include "assets/art.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/random.h"
#include "sea/movement.h"
#include "sea/pathsearch.h"
#include "sea/ports.h"
#include "sea/seaframe.h"
#include "sea/shots.h"
#include "sea/whirlpools.h"
#include "world/map.h"

std::vector<std::unique_ptr<Ship>> ships;
Ship* playerShip = nullptr;

const int neighbourSteps[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {-1, 1},
                                  {0, 1},  {1, -1},  {1, 0},  {1, 1}};

int directionIndex(int faceX, int faceY) {
  static const int table[9] = {1, 2, 3, 0, 4, 4, 7, 6, 5};
  return table[3 * faceX + faceY + 4];
}

namespace {

constexpr int AimSlack = 7;            // pixels within which a pirate counts as level
constexpr int StuckFrames = 200;
constexpr int AnimationFrames = 16;    // fireTimer and hitTimer start here
constexpr int SpinStep = 5;            // frames per heading while spinning
constexpr int PirateBaseCap = 5;       // ships at sea, the player included, at level 0
constexpr int CullColumns = 16;        // cells left of the player beyond which nothing is drawn
constexpr int CullRows = 14;
constexpr int WakeColour = 8;

int sign(int v) { return (v > 0) - (v < 0); }

// One frame of a living pirate while the player is afloat.
void pirateBehaviour(Ship& s) {
  int px = playerShip->x;
  int py = playerShip->y;

  // Lie across the line to the player with the left broadside turned toward it.
  if (s.spinTimer == 0) {
    s.faceY = std::abs(px - s.x) <= AimSlack ? 0 : sign(px - s.x);
    s.faceX = std::abs(py - s.y) <= AimSlack ? 0 : sign(s.y - py);
  }

  int m = std::min(level, 5);
  int reach = (10 - m) * 2;
  bool far = std::abs(px - s.x) >= gameRand() % 10 + reach;
  if (!far) far = std::abs(py - s.y) >= gameRand() % 10 + reach;

  if (!far) {
    if (s.fireTimer <= 0 && s.hitTimer <= 0 && gameRand() % (55 - 10 * m) == 1) {
      playSound(Shoot);
      requestRumble(6);
      s.fireSide = 0;
      s.fireTimer = AnimationFrames;
      launchCannonball(s.x + s.faceX, s.y, s.faceY, -s.faceX, 0);
    }
    return;
  }

  if (s.spinTimer == 0 && s.waypointX != -1 && s.waypointY != -1) {
    // The weave aims a few pixels above or below the middle of the waypoint's cell and
    // swaps sides when that line is blocked.
    int target = s.waypointY + 4 * s.weave + 3;
    if (moveShip(&s, sign(s.waypointX - s.x), sign(target - s.y), 1) == 0) {
      s.weave = -s.weave;
      target = s.waypointY + 4 * s.weave + 3;
      if (moveShip(&s, sign(s.waypointX - s.x), sign(target - s.y), 1) == 0)
        s.stuckTimer = StuckFrames;
    }
  }
  if (s.stuckTimer > 0) s.stuckTimer -= 1;
  if (s.pathTimer > 0) {
    s.pathTimer -= 1;
  } else {
    s.pathTimer = gameRand() % 15 + 5;
    searchPath(&s);
  }
}

// Explosion frame of a ship sinking: the firing timer runs the animation if it is still
// going, otherwise the hit timer.
const uint8_t* explosionArt(const Ship& s) {
  int t = s.fireTimer >= 1 ? s.fireTimer : s.hitTimer;
  return explosionSprites[s.kind * 8 + (AnimationFrames - t) / 2];
}

void drawOneShip(Ship& s, const Camera& camera, uint16_t key) {
  s.screenX = s.x - camera.leftPixel - 12;
  s.screenY = s.y - camera.topPixel - 12;
  int d = directionIndex(s.faceX, s.faceY);
  if (s.health <= 0) {
    blitSprite24(s.screenX, s.screenY, explosionArt(s), key);
  } else {
    // Firing shows before a hit: the hit look waits until the broadside is over.
    int set, frame;
    if (s.fireTimer > 0) {
      set = 1 + s.fireSide;
      frame = (AnimationFrames - s.fireTimer) / 2;
    } else if (s.hitTimer > 0) {
      set = 3 + s.hitSide;
      frame = (AnimationFrames - s.hitTimer) / 2;
    } else {
      set = 0;
      frame = s.sailFrame == -1 ? 0 : (15 - s.sailFrame) / 2;
    }
    blitSprite24(s.screenX, s.screenY, shipSprites[set * 256 + s.kind * 64 + d * 8 + frame], key);
  }

  // The spray goes on over an explosion too: a ship sunk under sail still carries way.
  if (s.sailFrame >= 0 || s.fireTimer > 0) {
    int f;
    if (s.fireTimer > 0)
      f = (AnimationFrames - s.fireTimer) / 2;
    else if (s.hitTimer > 0)
      f = (AnimationFrames - s.hitTimer) / 2;
    else
      f = (15 - s.sailFrame) / 2;
    paintBits(s.screenX, s.screenY, 24, 24, shipWake[d + 8 * f], paletteColour(WakeColour));
  }
}

}  // namespace

void updateShips() {
  // From the last ship to the first, so removing a sunk pirate only shortens the part of
  // the list already visited.
  for (int i = int(ships.size()) - 1; i >= 0; i--) {
    if (i >= int(ships.size())) continue;
    Ship* ship = ships[i].get();
    bool isPlayer = ship == playerShip;

    hitShip(ship);
    int h = ship->health;

    if (ship->spinTimer > 0) {
      ship->spinTimer -= 1;
      const int* step = neighbourSteps[(ship->spinTimer / SpinStep) % 8];
      ship->faceX = step[0];
      ship->faceY = step[1];
    }

    // At most one animation runs down per frame: firing, then a hit, then the sails.
    if (ship->fireTimer > 0)
      ship->fireTimer -= 1;
    else if (ship->hitTimer > 0)
      ship->hitTimer -= 1;
    else if (ship->sailFrame >= 0)
      ship->sailFrame -= 1;

    if (h > 0) {
      if (isPlayer)
        pickUpBarrels();
      else if (playerShip && playerShip->health > 0)
        pirateBehaviour(*ship);
    } else {
      ship->deathTimer -= 1;
      ship->waypointX = -1;
      ship->waypointY = -1;
      if (!isPlayer && ship->deathTimer <= 0) {
        ships.erase(ships.begin() + i);
        continue;
      }
    }

    whirlpoolsAct(ship);
  }
}

void spawnPirate() {
  if (int(ships.size()) >= level + PirateBaseCap) return;
  int r = gameRand();
  if (r % (700 - std::min(25 * level, 500)) != 1) return;

  Ship s = {};
  s.sailFrame = -1;
  s.screenX = -1;
  s.screenY = -1;
  s.weave = 1;
  s.waypointX = -1;
  s.waypointY = -1;
  s.faceX = 1;
  s.pathTimer = gameRand() % 30 + 25;
  s.deathTimer = 500;

  int cx, cy;
  if (!drawOpenWaterCell(cx, cy)) return;
  s.x = cx * 16 + 6;
  s.y = cy * 16 + 1;
  do {
    s.faceX = gameRand() % 3 - 1;
    s.faceY = gameRand() % 3 - 1;
  } while (s.faceX == 0 && s.faceY == 0);
  s.kind = gameRand() % 3 + 1;
  s.health = (gameRand() % (level + 4)) / 2 + 2;
  ships.push_back(std::make_unique<Ship>(s));
}

void drawWrecks(const Camera& camera) {
  uint16_t key = paletteColour(2);
  for (auto& ship : ships) {
    Ship& s = *ship;
    if (s.health > 0) continue;
    s.screenX = s.x - camera.leftPixel - 12;
    s.screenY = s.y - camera.topPixel - 12;
    const uint8_t* art = s.hitTimer < 1 ? wreckSprites[s.kind * 4 + (frameTick / 5) % 4]
                                        : explosionArt(s);
    blitSprite24(s.screenX, s.screenY, art, key);
  }
}

void drawShips(const Camera& camera) {
  uint16_t key = paletteColour(2);
  // Only ships far left of or above the player are skipped here; the blitter clips the
  // rest. Without a player ship nothing is skipped.
  for (auto& ship : ships) {
    Ship& s = *ship;
    bool culled = false;
    if (playerShip)
      culled = s.x / 16 < playerShip->x / 16 - CullColumns ||
               s.y / 16 < playerShip->y / 16 - CullRows;
    s.drawn = ((s.health <= 0 && s.hitTimer < 1) || culled) ? 1 : 0;
  }
  // Lower y first; equal y keeps list order.
  for (;;) {
    int lowest = 100000;
    bool any = false;
    for (auto& ship : ships) {
      if (ship->drawn == 0 && ship->y < lowest) {
        lowest = ship->y;
        any = true;
      }
    }
    if (!any) break;
    for (auto& ship : ships) {
      if (ship->drawn == 0 && ship->y == lowest) {
        drawOneShip(*ship, camera, key);
        ship->drawn = 1;
      }
    }
  }
}
