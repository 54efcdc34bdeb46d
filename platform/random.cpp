// random.cpp: the game's random draws, seeded once at start with srand.
#include "platform/random.h"

#include <cstdlib>

static int (*randomSource)() = nullptr;

int gameRand() { return randomSource ? randomSource() : rand(); }

void setRandomSource(int (*source)()) { randomSource = source; }
