// shots.cpp: cannonballs, hits and barrels.
#include "sea/shots.h"

#include "sea/seaframe.h"

std::vector<std::unique_ptr<Cannonball>> shots;
std::vector<std::unique_ptr<Barrel>> barrels;
int ammo = 0;
const int hitSideTable[9][9] = {};

void firePlayerShot(int) {}
void launchCannonball(int, int, int, int, int) {}
void updateShots(const Camera&) {}
void hitShip(Ship*) {}
void spawnBarrel() {}
void drawBarrels(const Camera&) {}
void pickUpBarrels() {}
