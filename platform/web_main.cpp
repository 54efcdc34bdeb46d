// web_main.cpp: the game in a browser page: the page calls one step per animation frame and
// the game runs as many 25 ms frames as have fallen due; each finished picture goes into the
// page's canvas. The page's controls are read before each frame, and the rumble goes to the
// phone's vibration after it. Nothing quits. A replay opened on the page is watched as the
// desktop's --replay watches one, in a page of its own (web/replays.js reloads into it).
#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

#include "game/daily.h"
#include "game/frame.h"
#include "game/playback.h"
#include "game/recorder.h"
#include "game/replay.h"
#include "game/rules.h"
#include "game/state.h"
#include "game/version.h"
#include "gfx/framebuffer.h"
#include "platform/input.h"
#include "platform/pacing.h"
#include "platform/storage.h"
#include "sea/ports.h"

// One RGBA pixel per frame-buffer pixel, widened as the headless runner's pictures are.
static uint8_t rgba[ScreenWidth * ScreenHeight * 4];
static long framesRun = 0;
static double dueAt = 0;   // page clock (ms) at which the next frame falls due
static bool saveWanted = false;  // a file of the home was flushed during this frame

// Where web/replays.js puts a replay file the visitor opened.
static const char* const OpenedReplay = "/tmp/opened.qbr";
constexpr int FastSpeed = 4;   // frames per 25 ms while Start has sped a replay up

// The replay being watched, when the page was opened for one.
static struct {
  bool on = false;
  bool ended = false;
  bool present = true;   // whether the frame being run is shown
  int speed = 1;
  int32_t endGold = 0;
  uint64_t endHash = 0;
  Replay replay;
} watching;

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

// Copies the home to the browser's storage once the frame that wrote it is over, when every
// temporary file has been renamed into place.
static void saveIfWanted() {
  if (!saveWanted) return;
  saveWanted = false;
  EM_ASM({ Module["qbSaveToBrowser"](); });
}

static void runOneFrame() {
  // Pads are polled, not told: their state goes into the key array before the frame reads it.
  EM_ASM({ if (Module["qbBeforeFrame"]) Module["qbBeforeFrame"](); });
  runFrame();
  framesRun++;
  EM_ASM({ if (Module["qbRumble"]) Module["qbRumble"]($0); }, rumbleFrames);
  saveIfWanted();
}

// ---- watching a replay ----

// Every replayed frame's presentation: shown or not, the end's gold and picture kept.
static void replayPresent() {
  if (framesRun == long(watching.replay.gameEnd)) {
    watching.endGold = gold;
    watching.endHash = pictureHash();
  }
  if (watching.present) presentToCanvas();
}

static void runReplayFrame(bool present) {
  if (watching.ended) return;
  EM_ASM({ if (Module["qbBeforeFrame"]) Module["qbBeforeFrame"](); });
  watching.present = present;
  feedPlaybackFrame(watching.replay, uint32_t(framesRun));
  runFrame();
  framesRun++;
  if (framesRun <= long(watching.replay.gameEnd)) return;
  // The last picture stays on the canvas; the page says how the end compares.
  watching.ended = true;
  endPlayback();
  const std::string difference =
      playbackDifference(watching.replay, watching.endGold, watching.endHash);
  EM_ASM({ Module["qbReplayEnded"]($0, $1, UTF8ToString($2)); }, int(watching.replay.gameEnd),
         int(watching.endGold), difference.c_str());
}

// The frames before the recorded game run unseen and silent, as many as fit in 20 ms of each
// animation frame; the game then runs at 40 frames a second, or four times that.
static void replayStep(double now) {
  if (watching.ended) return;
  const uint32_t gameStart = watching.replay.gameStart;
  if (framesRun < long(gameStart)) {
    EM_ASM({ Module["qbAudio"].quiet = true; });
    while (framesRun < long(gameStart) && emscripten_get_now() - now < 20) runReplayFrame(false);
    EM_ASM({ Module["qbAudio"].quiet = false; });
    dueAt = 0;
    return;
  }
  if (dueAt == 0 || now - dueAt > 4 * FramePeriodMs) dueAt = now;
  for (int run = 0; now >= dueAt && run < 4; run++) {
    for (int k = 0; k < watching.speed; k++)
      runReplayFrame(k == watching.speed - 1 || framesRun == long(watching.replay.gameEnd));
    dueAt += FramePeriodMs;
  }
}

// The replay web/replays.js left in the scratch folder, checked; "" when it is sound.
static std::string openedReplayFault(Replay& replay) {
  std::string fault;
  if (!readReplay(OpenedReplay, replay, fault) && fault.empty()) fault = "cannot be read";
  // Another release's daily game would play out as a different game here: said, not played.
  if (fault.empty() && replay.daily && replay.rules != GameRules)
    fault = "recorded with rules " + std::to_string(replay.rules) + " by another release of the "
            "game; this page plays rules " + std::to_string(GameRules) + ", so it cannot show it";
  return fault;
}

// Starts watching the opened replay; false (the page says why) when it cannot be watched.
// The line under the picture names the day a daily session sails (web/daily.js).
static void showDay(DayNumber day) {
  EM_ASM({ if (Module["qbDailyDay"]) Module["qbDailyDay"](UTF8ToString($0)); },
         day ? dayText(day).c_str() : "");
}

// ?daily (today by the UTC calendar) or ?daily=YYYY-MM-DD, as web/daily.js read it: every
// game sails that day's voyage. A day that is no date is said under the picture, and the
// games are ordinary ones.
static void chooseDay() {
  const double asked =
      EM_ASM_DOUBLE({ return Module["qbDaily"] === undefined ? -2 : Module["qbDaily"]; });
  if (asked == -2) return;
  const bool given = asked > 0 && asked < 1e8 && realDay(DayNumber(asked));
  // The page's own clock, in 64 bits: the build's time() is 32-bit and would end in 2038.
  const double nowMs = EM_ASM_DOUBLE({ return Date.now(); });
  const DayNumber today = dayOfUnixSeconds(int64_t(std::floor(nowMs / 1000)));
  dailyVoyage = asked == 0 ? today : given ? DayNumber(asked) : 0;
  showDay(dailyVoyage);
}

static bool startWatching() {
  std::string fault = openedReplayFault(watching.replay);
  if (fault.empty() && !startPlayback(watching.replay, fault) && fault.empty())
    fault = "cannot make a scratch home";
  if (!fault.empty()) {
    EM_ASM({ Module["qbReplayMessage"](UTF8ToString($0), true); }, fault.c_str());
    return false;
  }
  watching.on = true;
  presentHook = replayPresent;
  if (watching.replay.daily) showDay(watching.replay.daily);
  return true;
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
  if (watching.on) {
    replayStep(now);
    return;
  }
  if (dueAt == 0 || now - dueAt > 4 * FramePeriodMs) dueAt = now;
  int run = 0;
  while (now >= dueAt && run < 4) {
    runOneFrame();
    dueAt += FramePeriodMs;
    run++;
  }
}

// The recorder's call once the replays of a game over or of F9 are written: the copy of the
// home into the browser's storage starts at the end of this frame.
void keepSavedFiles() {
  if (!watching.on) saveWanted = true;
}

extern "C" {
// The score code and the recorder flush what they write with fsync: in a page that means
// handing the home's files to the browser's storage (web/store.js merges them there), done at
// the end of the frame (the files are renamed into place after their flush). A flush while a copy is under
// way asks for one more after it, so the save's finished state is what stays. A replay being
// watched writes only into its scratch home, which stays out of the browser's storage.
int fsync(int) {
  if (!watching.on) saveWanted = true;
  return 0;
}

// The page checks an opened replay before it reloads to watch it: null when it is sound, else
// what is wrong.
EMSCRIPTEN_KEEPALIVE const char* webCheckReplay() {
  static std::string fault;
  Replay replay;
  fault = openedReplayFault(replay);
  return fault.empty() ? nullptr : fault.c_str();
}
// The page's store keeps the better of two best replays by their final gold: that of the
// replay at path, or INT32_MIN when it cannot be read.
EMSCRIPTEN_KEEPALIVE int32_t webReplayGold(const char* path) {
  Replay replay;
  std::string fault;
  return readReplay(path, replay, fault) ? replay.finalGold : INT32_MIN;
}
// The rules this page plays (game/rules.h), for web/board.js to compare with a run's.
EMSCRIPTEN_KEEPALIVE unsigned webRules() { return GameRules; }
// Start pressed while watching: normal speed and four times as fast in turn. Returns the speed.
EMSCRIPTEN_KEEPALIVE int webReplaySpeed() {
  watching.speed = watching.speed == 1 ? FastSpeed : 1;
  return watching.speed;
}

// Tests: the page loaded with ?step runs frames only when asked, so key presses land on
// known frames. Returns the number of frames run so far.
EMSCRIPTEN_KEEPALIVE long webStepFrames(int count) {
  for (int i = 0; i < count; i++) {
    if (watching.on)
      runReplayFrame(framesRun >= long(watching.replay.gameStart));
    else
      runOneFrame();
  }
  return framesRun;
}
EMSCRIPTEN_KEEPALIVE long webFramesRun() { return framesRun; }
}

int main() {
  // The page's URL may give the seed (?seed=N) and ask for stepping (?step).
  unsigned seed = unsigned(EM_ASM_DOUBLE({ return Module["qbSeed"]; }));
  bool stepped = EM_ASM_INT({ return Module["qbStepped"] ? 1 : 0; }) != 0;
  fillPalettes();
  // A replay to watch brings its own seed and buttons, and nothing is recorded.
  if (EM_ASM_INT({ return Module["qbReplayName"] ? 1 : 0; }) && startWatching()) {
    if (!stepped) emscripten_set_main_loop(animationStep, 0, 0);
    return 0;
  }
  saveDirectory = buildSaveDirectory(std::getenv("HOME"));
  if (!seed) seed = unsigned(std::time(nullptr));
  std::srand(seed);
  chooseDay();
  startRecording(seed, gameVersion());
  presentHook = presentToCanvas;
  if (!stepped) emscripten_set_main_loop(animationStep, 0, 0);
  return 0;
}
