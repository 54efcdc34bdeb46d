// frame.cpp: the body of the main loop shared by the game, the headless runner and tests.
#include "platform/frame.h"

#include "gfx/framebuffer.h"
#include "platform/input.h"
#include "screens/flow.h"

int frameTick = 0;
std::string saveDirectory = "/.Quillbrine/";

static void presentNothing() {}
void (*presentHook)() = presentNothing;

void runFrame() {
  dispatchFrame();
  updateButtons();
  updateVibration();
  presentHook();
  clearFrame();
  frameTick++;
  if (frameTick > 119) frameTick = 0;
}

std::string buildSaveDirectory(const char* home) {
  std::string dir = (home && *home) ? home : ".";
  return dir + "/.Quillbrine/";
}

int frameWait(uint32_t frameStart, uint32_t now, uint32_t nowAgain) {
  uint32_t elapsed = now - frameStart;  // unsigned, so a wrapped clock still subtracts right
  if (elapsed > uint32_t(FramePeriodMs - 1)) return 0;
  int32_t wait = int32_t(frameStart + FramePeriodMs - nowAgain);
  return wait > 0 ? wait : 0;
}
