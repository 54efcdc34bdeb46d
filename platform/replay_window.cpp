// replay_window.cpp: a replay watched in the window, and screenshots of the window's picture.
#include "platform/replay_window.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "game/frame.h"
#include "game/playback.h"
#include "game/recorder.h"
#include "game/replay.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "gfx/png.h"
#include "platform/display.h"
#include "platform/pacing.h"
#include "sea/ports.h"

namespace {

constexpr int FastSpeed = 4;   // frames run per 25 ms while Start has sped the replay up

FrameBuffer lastPicture;
// Goes up only after runFrame returns, so while a frame runs this is that frame's own number. It
// is never set back to 0, so a replay is watched once per process.
uint32_t framesRun = 0;        // of the replay, so far
uint32_t endFrame = 0;
int32_t endGold = 0;
uint64_t endHash = 0;
bool presentThis = false;

// The presentation of every replayed frame: shown or not, and the last one kept.
void replayPresent() {
  if (framesRun == endFrame) {
    std::memcpy(lastPicture, frameBuffer, sizeof lastPicture);
    endGold = gold;
    endHash = pictureHash();
  }
  if (presentThis) presentFrame();
}

}  // namespace

int watchReplay(const Replay& replay) {
  std::string reason;
  if (!startPlayback(replay, reason)) {
    std::fprintf(stderr, "quillbrine: %s\n", reason.c_str());
    return 1;
  }
  endFrame = replay.gameEnd;
  // Takes the place of the hook main installed, so its ghost following and shots do not run while
  // a replay is watched.
  presentHook = replayPresent;
  int speed = 1;
  bool quit = false;
  bool audioHeld = false;
  // The end frame itself is run too: with gameEnd 100, frames 0 to 100 run and framesRun stops at
  // 101.
  while (framesRun <= endFrame && !quit) {
    const uint32_t frameStart = SDL_GetTicks();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) quit = true;
      if (event.type == SDL_VIDEORESIZE) resizeDisplay(event.resize.w, event.resize.h);
      if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_RCTRL) quit = true;
      if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_RETURN)
        speed = speed == 1 ? FastSpeed : 1;
    }
    if (framesRun < replay.gameStart) {
      // Unseen frames: as many as fit in a frame's time, silent.
      presentThis = false;
      // The time limit hands control back to the event loop about every 25 ms, so the window can
      // still be closed during a long skip.
      while (framesRun < replay.gameStart && SDL_GetTicks() - frameStart < uint32_t(FramePeriodMs)) {
        feedPlaybackFrame(replay, framesRun);
        runFrame();
        framesRun++;
        SDL_PauseAudio(1);
        audioHeld = true;
      }
      // Goes round without the wait below, so the skip runs as fast as the machine allows.
      continue;
    }
    if (audioHeld) {
      Mix_HaltChannel(-1);  // effects of the unseen frames are not heard at once
      SDL_PauseAudio(0);
      audioHeld = false;
    }
    for (int k = 0; k < speed && framesRun <= endFrame; k++) {
      // Sped up, only the fourth frame of each group is shown. The end frame is shown even when it
      // cuts a group short: with endFrame 101, a group starting at 100 shows 101 at k = 1.
      presentThis = k == speed - 1 || framesRun == endFrame;
      feedPlaybackFrame(replay, framesRun);
      runFrame();
      framesRun++;
    }
    const int wait = frameWait(frameStart, SDL_GetTicks(), SDL_GetTicks());
    if (wait > 0) SDL_Delay(uint32_t(wait));
  }
  endPlayback();
  // After an early quit the end frame may not have run, leaving endGold and endHash unset, so
  // nothing is compared.
  if (quit) return 0;
  const std::string difference = playbackDifference(replay, endGold, endHash);
  std::printf("quillbrine: replay ended at frame %u with %d gold%s%s\n", unsigned(endFrame),
              int(endGold), difference.empty() ? ", as recorded" : "; differs: ",
              difference.c_str());
  std::fflush(stdout);
  // The last picture stays until a key.
  while (true) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN) return 0;
      if (event.type == SDL_VIDEORESIZE) resizeDisplay(event.resize.w, event.resize.h);
    }
    std::memcpy(frameBuffer, lastPicture, sizeof lastPicture);
    presentFrame();
    SDL_Delay(uint32_t(FramePeriodMs));
  }
}

void saveShots() {
  const std::string folder = saveDirectory + "shots/";
  // One level at a time, parent first. The results are not checked: a folder that already exists
  // is fine, and a real failure shows when the pictures are written.
  mkdir(saveDirectory.c_str(), 0777);
  mkdir(folder.c_str(), 0777);
  char stamp[40];
  const std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", std::localtime(&now));
  // The largest whole scale that fits both ways: a 1280 x 720 window over 320 x 240 gives 4 and 3,
  // so 3. A smaller window still gets 1.
  const int scale = std::max(1, std::min(screenWidth / ScreenWidth, screenHeight / ScreenHeight));
  const std::string small = folder + stamp + ".png";
  const std::string large = folder + stamp + "-x" + std::to_string(scale) + ".png";
  if (writePicturePng(small, frameBuffer, 1) && writePicturePng(large, frameBuffer, scale)) {
    std::printf("quillbrine: shots saved to %s and %s\n", small.c_str(), large.c_str());
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "quillbrine: cannot save shots in %s\n", folder.c_str());
  }
}
