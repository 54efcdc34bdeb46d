// movement.h: every change of a ship's position, tested against the map one axis at a time.
#pragma once

struct Ship;

bool probeBlocked(int px, int py);
// Returns 0 when the ship did not move, else turn (1 when turn is 0).
int moveShip(Ship* ship, int dx, int dy, int turn);
