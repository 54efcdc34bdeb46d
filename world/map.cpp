// map.cpp: the island map and its generator.
#include "world/map.h"

WorldMap worldMap = {};

void generateIslands() {}
void decorateLand() {}
