// whirlpools.cpp: whirlpools that open on free water, pull nearby ships in, hold and spin
// the ones that reach the centre and close again; spawned and aged by the sea frame, acting
// on each ship from the ship update.
#include "game/state.h"
#include "sea/whirlpools.h"

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/random.h"
#include "sea/movement.h"
#include "sea/ports.h"
#include "sea/ships.h"
#include "world/map.h"

std::vector<std::unique_ptr<Whirlpool>> whirlpools;

namespace {

constexpr int WhirlpoolLife = 6000;  // frames
constexpr int HeldDrain = 10;        // life lost per frame per ship held in the centre
constexpr int SpinFrames = 120;
constexpr int CentreReach = 4;       // pixels from the centre on both axes
constexpr int InnerReach = 27;
constexpr int OuterReach = 44;


// Toward the centre on both axes; an equal coordinate pulls by -1, so the pull never stops.
void pull(Ship* ship, const Whirlpool& w) {
  if (ship == playerShip) requestRumble(2);
  moveShip(ship, w.x > ship->x ? 1 : -1, w.y > ship->y ? 1 : -1, 0);
}

}  // namespace

void spawnWhirlpool() {
  if (int(whirlpools.size()) >= level + 6) return;
  const int r = gameRand();
  const int n = 20 * level <= 500 ? 550 - 20 * level : 50;
  if (r % n != 1) return;
  int cx, cy;
  if (!drawOpenWaterCell(cx, cy)) return;
  whirlpools.push_back(
      std::make_unique<Whirlpool>(Whirlpool{WhirlpoolLife, cx * 16 + 8, cy * 16 + 5}));
  mapCell(cx, cy) = TileWhirlpool;
}

void updateWhirlpools() {
  for (int i = int(whirlpools.size()) - 1; i >= 0; i--) {
    Whirlpool& w = *whirlpools[size_t(i)];
    if (w.life >= 0) {
      w.life -= 1;
    } else {
      mapCell(w.x / 16, w.y / 16) = TileWater;
      whirlpools.erase(whirlpools.begin() + i);
    }
  }
}

void whirlpoolsAct(Ship* ship) {
  if (!ship) return;
  for (int i = int(whirlpools.size()) - 1; i >= 0; i--) {
    Whirlpool& w = *whirlpools[size_t(i)];
    const int dx = w.x - ship->x, dy = w.y - ship->y;
    const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if (ax <= CentreReach && ay <= CentreReach) {
      ship->x = w.x;
      ship->y = w.y - 3;
      if (ship->spinTimer == 0) {
        if (ship == playerShip) {
          requestRumble(20);
          playSound(Whirl);
        }
        ship->spinTimer = SpinFrames;
        if (ship->health > 0) {
          ship->health -= 1;
          if (ship == playerShip) playSound(Hit);
        }
      }
      w.life -= HeldDrain;
      // A swallowed pirate goes at its next update instead of lying there as a wreck.
      if (ship != playerShip && ship->health <= 0) ship->deathTimer = 0;
    } else if (ax <= InnerReach && ay <= InnerReach) {
      if (frameTick % 3 != 1) pull(ship, w);
    } else if (ax <= OuterReach && ay <= OuterReach) {
      if (frameTick % 4 == 1) pull(ship, w);
    }
  }
}
