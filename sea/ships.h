// ships.h: the ship records of the player and the pirates, their per-frame update,
// pirate arrivals and the two ship drawing passes.
#pragma once
#include <memory>
#include <vector>

struct Camera;

struct Ship {
  int prevX;
  int prevY;
  int sailFrame;
  int fireSide;
  int hitSide;
  int screenX;
  int screenY;
  int stuckTimer;
  int pathTimer;
  int hitTimer;
  int spinTimer;
  int deathTimer;
  int weave;
  int waypointX;
  int waypointY;
  int fireTimer;
  int drawn;
  int x;
  int y;
  int faceX;
  int faceY;
  int health;
  int kind;
};

extern std::vector<std::unique_ptr<Ship>> ships;   // the player's ship first
extern Ship* playerShip;                           // nullptr once the level is cleared

// Even positions orthogonal, odd positions diagonal.
extern const int neighbourSteps[8][2];
// Sprite direction of a heading: 0 up, then anticlockwise; (0, 0) faces south.
int directionIndex(int faceX, int faceY);

// Each sea frame outside a dialogue: hits, timers, barrels, pirates, sinking, whirlpools.
void updateShips();
// Each sea frame once the first port action of a game is done: perhaps one pirate arrives.
void spawnPirate();
// Sunk ships, drawn before the map; then the living ships, lower y over higher.
void drawWrecks(const Camera& camera);
void drawShips(const Camera& camera);
