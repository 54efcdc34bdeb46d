// shots.h: cannonballs (flight, splash, hits on ships) and the floating barrels of ammunition.
#pragma once
#include <memory>
#include <vector>

struct Camera;
struct Ship;

struct Cannonball {
  int life;
  int fromPlayer;
  int x;
  int y;
  int vx;
  int vy;
};

struct Barrel {
  int x;
  int y;
  int noticeShown;
};

extern std::vector<std::unique_ptr<Cannonball>> shots;
extern std::vector<std::unique_ptr<Barrel>> barrels;
extern int ammo;   // the player's cannonballs, 0..12

extern const int hitSideTable[9][9];

// On a released fire button: side 1 fires to the right of the heading, 0 to the left.
void firePlayerShot(int side);
void launchCannonball(int x, int y, int vx, int vy, int fromPlayer);
// Each frame in the drawing order, dialogue or not: balls fly, splash and go.
void updateShots(const Camera& camera);
// First step of the per-ship update: every flying ball of the other side that hits it.
void hitShip(Ship* ship);
void spawnBarrel();
void drawBarrels(const Camera& camera);
// The player's step of the per-ship update while afloat.
void pickUpBarrels();
