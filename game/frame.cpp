// frame.cpp: the body of the main loop shared by the game, the headless runner and tests.
#include "game/frame.h"

#include "game/recorder.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "platform/input.h"
#include "screens/flow.h"
#include "screens/score.h"

static void presentNothing() {}
void (*presentHook)() = presentNothing;

void runFrame() {
  recordFrameStart();
  dispatchFrame();
  updateButtons();
  updateVibration();
  presentHook();
  recordFrameEnd();
  retryScoreSave();
  clearFrame();
  frameTick++;
  if (frameTick > 119) frameTick = 0;
}

// Long enough for another copy's save on a slow card (two flushes of a second or two each).
constexpr int QuitSaveWaitMs = 5000;

bool endFrames() { return finishScoreSave(QuitSaveWaitMs); }
