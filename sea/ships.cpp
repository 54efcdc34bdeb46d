// ships.cpp: ship records, pirate behaviour and the ship drawing passes.
#include "sea/ships.h"

#include "sea/seaframe.h"

std::vector<std::unique_ptr<Ship>> ships;
Ship* playerShip = nullptr;

const int neighbourSteps[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {-1, 1},
                                  {0, 1},  {1, -1},  {1, 0},  {1, 1}};

int directionIndex(int faceX, int faceY) {
  static const int table[9] = {1, 2, 3, 0, 4, 4, 7, 6, 5};
  return table[3 * faceX + faceY + 4];
}

void updateShips() {}
void spawnPirate() {}
void drawWrecks(const Camera&) {}
void drawShips(const Camera&) {}
