// web_random.h: the C library's rand() of the desktop builds, redone for the browser build.
#pragma once
#include <cstdint>

// Seeds the draws exactly as glibc's srand(seed) does.
void seedDesktopRand(unsigned seed);
// The next draw, equal to what glibc's rand() would return after the same seeding.
int drawDesktopRand();
