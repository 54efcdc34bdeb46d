// web_random.cpp: glibc's rand()/srand() sequence for the browser build, whose C library
// draws a different sequence, so a seed plays the same game in the page as on the desktop.
#include "platform/web_random.h"

#include <cstdlib>

// glibc's default generator (TYPE_3): an additive feedback generator over 31 words,
// r[i] = r[i-3] + r[i-31] (mod 2^32), each draw r >> 1. The words are seeded with the
// Park-Miller generator (16807 mod 2^31 - 1) and the first 310 draws are thrown away.
static constexpr int Degree = 31;
static constexpr int Separation = 3;
static int32_t words[Degree];
static int front = Separation;
static int rear = 0;

static uint32_t step() {
  words[front] = int32_t(uint32_t(words[front]) + uint32_t(words[rear]));
  uint32_t result = uint32_t(words[front]) >> 1;
  if (++front >= Degree) front = 0;
  if (++rear >= Degree) rear = 0;
  return result;
}

void seedDesktopRand(unsigned seed) {
  if (seed == 0) seed = 1;
  int32_t word = int32_t(seed);
  words[0] = word;
  for (int i = 1; i < Degree; i++) {
    // Schrage's method keeps 16807 * word mod (2^31 - 1) inside 32 bits.
    int32_t hi = word / 127773;
    int32_t lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) word += 2147483647;
    words[i] = word;
  }
  front = Separation;
  rear = 0;
  for (int i = 0; i < 10 * Degree; i++) step();
}

int drawDesktopRand() { return int(step()); }

// Before any srand() glibc behaves as if seeded with 1.
static const bool seededAtStart = (seedDesktopRand(1), true);

#ifdef __EMSCRIPTEN__
// The browser build's own rand()/srand(): every caller, the game's gameRand() included,
// draws the desktop sequence. The linker takes these before the C library's pair.
extern "C" int rand(void) { return drawDesktopRand(); }
extern "C" void srand(unsigned seed) { seedDesktopRand(seed); }
#endif
