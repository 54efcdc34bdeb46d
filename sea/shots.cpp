// shots.cpp: cannonballs (firing, flight, splash, hits) and the barrels of ammunition; run by
// the sea frame and the per-ship update.
#include "game/state.h"
#include "sea/shots.h"

#include <algorithm>
#include <cstdlib>

#include "assets/art.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/random.h"
#include "screens/dialogue.h"
#include "sea/ports.h"
#include "sea/seaframe.h"
#include "sea/ships.h"
#include "world/map.h"

std::vector<std::unique_ptr<Cannonball>> shots;
std::vector<std::unique_ptr<Barrel>> barrels;
int ammo = 0;

// Damage look of a hit: rows by the ball's velocity (vx, vy), columns by the ship's
// heading (faceX, faceY), both in the order (-1,-1), (-1,0), (-1,1), (0,-1), ..., (1,1).
const int hitSideTable[9][9] = {
    {0, 0, 0, 1, 0, 0, 1, 0, 1},   // -1, -1
    {1, 1, 0, 1, 1, 0, 1, 1, 0},   // -1,  0
    {1, 1, 1, 1, 0, 0, 0, 1, 0},   // -1,  1
    {0, 0, 0, 1, 0, 1, 1, 1, 1},   //  0, -1
    {0, 0, 1, 1, 0, 0, 1, 1, 0},   //  0,  0
    {1, 1, 1, 0, 1, 0, 0, 0, 0},   //  0,  1
    {0, 0, 0, 0, 0, 1, 1, 0, 1},   //  1, -1
    {0, 0, 1, 0, 0, 1, 0, 0, 1},   //  1,  0
    {1, 1, 1, 0, 0, 1, 0, 1, 0},   //  1,  1
};

namespace {

constexpr int BallLife = 50;          // frames from launch to the end of the splash
constexpr int SplashLife = 7;         // life at and below which the ball is a splash
constexpr int MaxAmmo = 12;
constexpr int BarrelAmmo = 6;
constexpr int MaxBarrelsBeforeSpawn = 8;
constexpr int BarrelOdds = 400;       // one barrel per this many frames on average
constexpr int TouchDistance = 8;      // pixels on each axis between barrel and ship
constexpr int AmmoIcon = 3;
constexpr int ActionIconFrames = 29;
constexpr int AnimationFrames = 16;   // fireTimer and hitTimer start here

int hitSideIndex(int x, int y) { return 3 * (x + 1) + (y + 1); }

}  // namespace

void firePlayerShot(int side) {
  Ship* p = playerShip;
  if (!p) return;
  if (p->fireTimer > 0 || p->hitTimer > 0 || p->health <= 0 || ammo <= 0) return;
  ammo -= 1;
  playSound(Shoot);
  p->fireSide = side;
  requestRumble(6);
  p->fireTimer = AnimationFrames;
  // Side 1 fires to the right of the heading, side 0 to the left.
  if (side == 1)
    launchCannonball(p->x + p->faceX, p->y, -p->faceY, p->faceX, 1);
  else
    launchCannonball(p->x + p->faceX, p->y, p->faceY, -p->faceX, 1);
}

void launchCannonball(int x, int y, int vx, int vy, int fromPlayer) {
  shots.push_back(std::make_unique<Cannonball>(Cannonball{BallLife, fromPlayer, x, y, vx, vy}));
}

void updateShots(const Camera& camera) {
  uint16_t key = paletteColour(2);
  for (int i = int(shots.size()) - 1; i >= 0; i--) {
    Cannonball& b = *shots[i];
    // A splash keeps drifting with the ball's velocity.
    b.life -= 1;
    b.x += b.vx;
    b.y += b.vy;
    int sx = b.x - camera.leftPixel - 4;
    int sy = b.y - camera.topPixel;
    if (b.life > SplashLife) {
      blitSprite8(sx, sy, cannonballSprites[b.life % 8], key);
    } else if (b.life >= 0) {
      if (b.life == SplashLife) playSound(Miss);
      blitSprite8(sx, sy, splashSprites[SplashLife - b.life], key);
    } else {
      shots.erase(shots.begin() + i);
    }
  }
}

void hitShip(Ship* ship) {
  int isPlayer = ship == playerShip ? 1 : 0;
  for (int i = int(shots.size()) - 1; i >= 0; i--) {
    Cannonball& b = *shots[i];
    // Only flying balls hit, and nobody is hit by their own side's balls.
    if (b.life <= SplashLife || b.fromPlayer == isPlayer || ship->health <= 0) continue;
    // The target box sits slightly right of the ship's centre and follows its heading.
    int left = ship->x + ship->faceX - 4;
    int right = ship->x + ship->faceX + 11;
    int top = ship->y - 7;
    int bottom = ship->y + 13;
    const int points[4][2] = {
        {b.x + 3, b.y}, {b.x + 7, b.y}, {b.x + 1, b.y + 6}, {b.x + 7, b.y + 6}};
    bool hit = false;
    for (const auto& pt : points)
      if (pt[0] >= left && pt[0] <= right && pt[1] >= top && pt[1] <= bottom) hit = true;
    if (!hit) continue;
    playSound(Hit);
    requestRumble(12);
    ship->hitSide = hitSideTable[hitSideIndex(b.vx, b.vy)][hitSideIndex(ship->faceX, ship->faceY)];
    ship->health -= 1;
    ship->hitTimer = AnimationFrames;
    if (isPlayer && ship->health == 1) playMusic(Danger);
    shots.erase(shots.begin() + i);
  }
}

void spawnBarrel() {
  if (int(barrels.size()) > MaxBarrelsBeforeSpawn) return;
  if (gameRand() % BarrelOdds != 1) return;
  int cx, cy;
  if (!drawOpenWaterCell(cx, cy)) return;
  barrels.push_back(std::make_unique<Barrel>(Barrel{cx * 16 + 8, cy * 16 + 5, 0}));
}

void drawBarrels(const Camera& camera) {
  uint16_t key = paletteColour(2);
  const uint8_t* art = barrelSprites[frameTick / 15];
  for (int i = int(barrels.size()) - 1; i >= 0; i--) {
    const Barrel& b = *barrels[i];
    blitSprite16(b.x - camera.leftPixel - 4, b.y - camera.topPixel - 4, art, key);
  }
}

void pickUpBarrels() {
  Ship* p = playerShip;
  if (!p) return;
  for (int i = int(barrels.size()) - 1; i >= 0; i--) {
    Barrel& b = *barrels[i];
    bool touching = std::abs(b.x - p->x) <= TouchDistance && std::abs(b.y - p->y) <= TouchDistance;
    if (!touching) {
      b.noticeShown = 0;
    } else if (b.noticeShown == 1) {
      // Already told about this barrel; nothing until the ship leaves it.
    } else if (ammo > MaxAmmo - 1) {
      ammo = MaxAmmo;
      startDialogue(Captain, "Our cannons are at max capacity!", resumeSea);
      b.noticeShown = 1;
      playSound(Beep);
    } else {
      ammo = std::min(ammo + BarrelAmmo, MaxAmmo);
      actionIconTimer = ActionIconFrames;
      actionIcon = AmmoIcon;
      barrels.erase(barrels.begin() + i);
    }
  }
}
