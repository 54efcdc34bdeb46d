// movement.cpp: ship movement against the map.
#include "sea/movement.h"

bool probeBlocked(int, int) { return true; }
int moveShip(Ship*, int, int, int) { return 0; }
