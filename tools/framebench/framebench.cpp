// framebench.cpp: plays real frames with the autopilot (no display, no pacing) and, under
// callgrind, collects only inside runFrame and dumps once per frame, labelled with the
// frame number, game state, level, pirates at sea and overlay, so measure.sh can report
// the instructions of every frame. Outside callgrind it just plays.
// Usage: quillbrine-framebench SEED FRAMES HOME [FIRST_DUMPED_LEVEL [FULL_FROM_LEVEL]]
// From FULL_FROM_LEVEL on, pirates are brought in (by the game's own spawnPirate, between
// frames) until the sea holds as many as the level allows, for the heaviest frames.
#include <SDL.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/framebuffer.h"
#include "headless_input.h"
#include "platform/frame.h"
#include "platform/input.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "sea/ports.h"
#include "sea/ships.h"

static uint8_t keys[SDLK_LAST];

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: quillbrine-framebench SEED FRAMES HOME [FIRST_DUMPED_LEVEL "
                         "[FULL_FROM_LEVEL]]\n");
    return 2;
  }
  const unsigned seed = unsigned(std::atol(argv[1]));
  const long frames = std::atol(argv[2]);
  const int firstLevel = argc > 4 ? std::atoi(argv[4]) : 0;
  const int fullFrom = argc > 5 ? std::atoi(argv[5]) : 1000000;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return 1;
  keyState = keys;
  fillPalettes();
  saveDirectory = buildSaveDirectory(argv[3]);
  std::srand(seed);
  int topLevel = 0;
  for (long frame = 0; frame < frames; frame++) {
    std::memset(keys, 0, sizeof keys);
    headlessInputSource("autopilot", frame, keys);
    if (level >= fullFrom && GameState == AtSea && playerShip && playerShip->health > 0) {
      for (int tries = 0; tries < 100000 && int(ships.size()) < level + 5; tries++) spawnPirate();
    }
    const bool dumped = level >= firstLevel;
    // The label names the state the frame starts in.
    char label[96];
    std::snprintf(label, sizeof label, "frame %ld state %d level %d pirates %d overlay %d", frame,
                  GameState, level, ships.empty() ? 0 : int(ships.size()) - 1, seaOverlay);
    CALLGRIND_ZERO_STATS;  // frames that are not dumped leave nothing behind
    CALLGRIND_TOGGLE_COLLECT;
    runFrame();
    CALLGRIND_TOGGLE_COLLECT;
    if (dumped) CALLGRIND_DUMP_STATS_AT(label);
    if (level > topLevel) topLevel = level;
  }
  std::printf("frames %ld, highest level %d\n", frames, topLevel);
  SDL_Quit();
  return 0;
}
