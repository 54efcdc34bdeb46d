// input_sources.cpp: programmed input sources for the headless runner: "random" mashes
// buttons, "autopilot" (autopilot.cpp) plays the game sensibly. Never part of the game.
#include "input_sources.h"

#include <SDL.h>

#include <cstdlib>

#include "autopilot.h"
#include "screens/flow.h"
#include "sea/ports.h"
#include "sea/ships.h"

namespace {

// Mashes buttons at random; its own generator, so the game's draws stay the game's.
uint32_t mashState = 12345;
uint32_t nextMash() {
  mashState = mashState * 1103515245u + 12345u;
  return mashState >> 16;
}

void randomButtons(uint8_t* keys) {
  static bool seeded = false;
  if (!seeded) {  // QB_INPUT_SEED gives each soak run its own button sequence
    if (const char* seed = std::getenv("QB_INPUT_SEED")) mashState = uint32_t(std::atol(seed));
    seeded = true;
  }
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

bool headlessInputSourceKnown(const std::string& name) {
  return name == "random" || name == "autopilot";
}

void headlessInputSource(const std::string& name, long frame, uint8_t* keys) {
  logProgress(frame);
  if (name == "random") randomButtons(keys);
  if (name == "autopilot") autopilotButtons(frame, keys);
}

void keepSeaFull(int fromLevel) {
  if (fromLevel < 0 || level < fromLevel) return;
  if (GameState != AtSea || !playerShip || playerShip->health <= 0) return;
  for (int tries = 0; tries < 100000 && int(ships.size()) < level + 5; tries++) spawnPirate();
}
