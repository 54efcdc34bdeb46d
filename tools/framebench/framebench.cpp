// framebench.cpp: plays real frames with the autopilot (dummy video driver, no pacing) and,
// under callgrind, dumps twice per frame: the game's own work (everything runFrame does but
// the presentation) and the presentation of that frame's picture by presentFrame onto the
// 320 x 240, 16-bit video mode the game opens. Both dumps are labelled with the frame
// number, game state, level, pirates at sea and overlay, so measure.sh can report the
// instructions of every frame. Outside callgrind it just plays.
// Usage: quillbrine-framebench SEED FRAMES HOME [FIRST_DUMPED_LEVEL [FULL_FROM_LEVEL [record]]]
// With "record" the session is recorded for replays as the game records it.
// From FULL_FROM_LEVEL on, pirates are brought in (by the game's own spawnPirate, between
// frames) until the sea holds as many as the level allows, for the heaviest frames.
#include <SDL.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/frame.h"
#include "game/recorder.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "input_sources.h"
#include "platform/display.h"
#include "platform/input.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "sea/ports.h"
#include "sea/ships.h"

static uint8_t keys[SDLK_LAST];
static FrameBuffer shown;   // the finished picture of the frame, kept from the clear

// Stands in for the presentation inside runFrame: keeps the picture (not counted) so it
// can be presented, and counted on its own, once the frame's work is dumped.
static void keepPicture() {
  CALLGRIND_TOGGLE_COLLECT;
  std::memcpy(shown, frameBuffer, sizeof shown);
  CALLGRIND_TOGGLE_COLLECT;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: quillbrine-framebench SEED FRAMES HOME [FIRST_DUMPED_LEVEL "
                         "[FULL_FROM_LEVEL [record]]]\n");
    return 2;
  }
  const unsigned seed = unsigned(std::atol(argv[1]));
  const long frames = std::atol(argv[2]);
  const int firstLevel = argc > 4 ? std::atoi(argv[4]) : 0;
  const int fullFrom = argc > 5 ? std::atoi(argv[5]) : 1000000;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return 1;
  // QB_WINDOW=WIDTHxHEIGHT presents onto a mode of that size, as a desktop window after a
  // resize, instead of the game's 320 x 240.
  if (const char* window = std::getenv("QB_WINDOW"))
    if (std::sscanf(window, "%dx%d", &screenWidth, &screenHeight) != 2) return 2;
  if (!openDisplay()) {
    std::fprintf(stderr, "quillbrine-framebench: cannot open the video mode: %s\n",
                 SDL_GetError());
    return 1;
  }
  keyState = keys;
  fillPalettes();
  saveDirectory = buildSaveDirectory(argv[3]);
  std::srand(seed);
  presentHook = keepPicture;
  if (argc > 6 && std::strcmp(argv[6], "record") == 0) startRecording(seed, "1.0.0");
  static FrameBuffer cleared;
  int topLevel = 0;
  for (long frame = 0; frame < frames; frame++) {
    std::memset(keys, 0, sizeof keys);
    headlessInputSource("autopilot", frame, keys);
    keepSeaFull(fullFrom);
    const bool dumped = level >= firstLevel;
    // The label names the state the frame starts in.
    char label[112];
    const int length =
        std::snprintf(label, sizeof label, "frame %ld state %d level %d pirates %d overlay %d",
                      frame, GameState, level, ships.empty() ? 0 : int(ships.size()) - 1,
                      seaOverlay);
    // Each part of the frame is counted alone and dumped under the frame's label.
    auto count = [&](void (*work)(), const char* part) {
      CALLGRIND_ZERO_STATS;  // frames that are not dumped leave nothing behind
      CALLGRIND_TOGGLE_COLLECT;
      work();
      CALLGRIND_TOGGLE_COLLECT;
      if (dumped) {
        std::snprintf(label + length, sizeof label - size_t(length), " part %s", part);
        CALLGRIND_DUMP_STATS_AT(label);
      }
    };
    count(runFrame, "game");
    // The presentation of the same picture, as the game's loop does it.
    std::memcpy(cleared, frameBuffer, sizeof cleared);
    std::memcpy(frameBuffer, shown, sizeof shown);
    count(presentFrame, "present");
    std::memcpy(frameBuffer, cleared, sizeof cleared);
    if (level > topLevel) topLevel = level;
  }
  std::printf("frames %ld, highest level %d\n", frames, topLevel);
  SDL_Quit();
  return 0;
}
