// web_main.cpp: the game in a browser page: the page calls one step per animation frame and
// the game runs as many 25 ms frames as have fallen due; each finished picture goes into the
// page's canvas. The page's controls are read before each frame, and the rumble goes to the
// phone's vibration after it. Nothing quits.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "game/frame.h"
#include "game/recorder.h"
#include "game/state.h"
#include "game/version.h"
#include "gfx/framebuffer.h"
#include "platform/input.h"
#include "platform/pacing.h"

// One RGBA pixel per frame-buffer pixel, widened as the headless runner's pictures are.
static uint8_t rgba[ScreenWidth * ScreenHeight * 4];
static long framesRun = 0;
static double dueAt = 0;   // page clock (ms) at which the next frame falls due

static void presentToCanvas() {
  for (int i = 0; i < ScreenWidth * ScreenHeight; i++) {
    const Rgb8 c = rgbOf565(frameBuffer[i]);
    rgba[4 * i] = c.r;
    rgba[4 * i + 1] = c.g;
    rgba[4 * i + 2] = c.b;
    rgba[4 * i + 3] = 255;
  }
  EM_ASM({ Module["qbPresent"]($0, $1, $2); }, rgba, ScreenWidth, ScreenHeight);
}

static void runOneFrame() {
  // Pads are polled, not told: their state goes into the key array before the frame reads it.
  EM_ASM({ if (Module["qbBeforeFrame"]) Module["qbBeforeFrame"](); });
  runFrame();
  framesRun++;
  EM_ASM({ if (Module["qbRumble"]) Module["qbRumble"]($0); }, rumbleFrames);
}

// Animation-frame callback: catches up with the 40 frames per second, at most four frames at
// once (a page that was hidden does not race through the missed time afterwards).
static void animationStep() {
  // A hidden page runs no frames, even where the browser still calls; back in view it starts
  // afresh from the clock.
  if (EM_ASM_INT({ return Module["qbHidden"] && Module["qbHidden"]() ? 1 : 0; })) {
    dueAt = 0;
    return;
  }
  double now = emscripten_get_now();
  if (dueAt == 0 || now - dueAt > 4 * FramePeriodMs) dueAt = now;
  int run = 0;
  while (now >= dueAt && run < 4) {
    runOneFrame();
    dueAt += FramePeriodMs;
    run++;
  }
}

extern "C" {
// The score code flushes the score file and its folder with fsync after writing: in a page
// that means copying the home (kept in IndexedDB) back to the browser's storage. A flush while
// a copy is under way asks for one more after it, so the save's finished state is what stays.
int fsync(int) {
  EM_ASM({ Module["qbSaveToBrowser"](); });
  return 0;
}

// Tests: the page loaded with ?step runs frames only when asked, so key presses land on
// known frames. Returns the number of frames run so far.
EMSCRIPTEN_KEEPALIVE long webStepFrames(int count) {
  for (int i = 0; i < count; i++) runOneFrame();
  return framesRun;
}
EMSCRIPTEN_KEEPALIVE long webFramesRun() { return framesRun; }
}

int main() {
  // The page's URL may give the seed (?seed=N) and ask for stepping (?step).
  unsigned seed = unsigned(EM_ASM_DOUBLE({ return Module["qbSeed"]; }));
  bool stepped = EM_ASM_INT({ return Module["qbStepped"] ? 1 : 0; }) != 0;
  fillPalettes();
  saveDirectory = buildSaveDirectory(std::getenv("HOME"));
  if (!seed) seed = unsigned(std::time(nullptr));
  std::srand(seed);
  startRecording(seed, gameVersion());
  presentHook = presentToCanvas;
  if (!stepped) emscripten_set_main_loop(animationStep, 0, 0);
  return 0;
}
