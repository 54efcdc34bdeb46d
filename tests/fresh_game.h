// fresh_game.h: puts the whole game back to power-on for tests that play real frames from
// the start: a new home in /tmp, no buttons held, no joystick, a silent mixer, the first
// state. Shared by the flow, whole-game and presentation tests; each seeds its own draws.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "game/state.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "screens/flow.h"
#include "screens/screens.h"
#include "world/level.h"

namespace freshgame {

inline int quietChunk(int) { return 0; }
inline int quietTrack(int) { return 0; }
inline void quietHalt() {}
inline int noJoystick() { return 0; }

// Returns the new home folder (tag names it); keys becomes the keyboard the game reads.
inline std::string powerOn(uint8_t (&keys)[SDLK_LAST], const char* tag) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::string pattern = std::string("/tmp/qb-") + tag + "-XXXXXX";
  std::string home = mkdtemp(&pattern[0]);
  saveDirectory = home + "/.Quillbrine/";
  std::memset(keys, 0, sizeof keys);
  std::memset(buttonHold, 0, sizeof buttonHold);
  std::memset(padDown, 0, sizeof padDown);
  keyState = keys;
  joystickPort.count = noJoystick;
  mixerPort = {quietChunk, quietTrack, quietHalt};
  GameState = Startup;
  highScore = 0;
  instructionsSeen = 0;
  menuCursor = 0;
  frameTick = 0;
  seaOverlay = None;
  fillPalettes();
  clearFrame();
  return home;
}

}  // namespace freshgame
