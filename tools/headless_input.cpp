// headless_input.cpp: programmed input sources for the headless runner.
#include "headless_input.h"

#include <SDL.h>

#include "platform/random.h"

namespace {

// Mashes buttons at random; its own generator, so the game's draws stay the game's.
uint32_t mashState = 12345;
uint32_t nextMash() {
  mashState = mashState * 1103515245u + 12345u;
  return mashState >> 16;
}

void randomButtons(uint8_t* keys) {
  static const int choices[] = {SDLK_LALT, SDLK_LCTRL, SDLK_UP, SDLK_DOWN,
                                SDLK_LEFT, SDLK_RIGHT, SDLK_RETURN};
  static int held[7] = {};
  for (int i = 0; i < 7; i++) {
    if (held[i] > 0) {
      held[i]--;
    } else if (nextMash() % 23 == 0) {
      held[i] = int(nextMash() % 40);
    }
    if (held[i] > 0) keys[choices[i]] = 1;
  }
}

}  // namespace

bool headlessInputSourceKnown(const std::string& name) { return name == "random"; }

void headlessInputSource(const std::string& name, long, uint8_t* keys) {
  if (name == "random") randomButtons(keys);
}
