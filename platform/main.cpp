// main.cpp: the process: start SDL, open the display, run frames at 40 per second, shut down.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "game/daily.h"
#include "game/frame.h"
#include "game/recorder.h"
#include "game/replay.h"
#include "game/state.h"
#include "game/version.h"
#include "gfx/framebuffer.h"
#include "sea/ghost.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/ghost_choice.h"
#include "platform/input.h"
#include "platform/pacing.h"
#include "platform/pad.h"
#include "platform/replay_window.h"

// F12 asks for shots of the next finished picture.
static bool shotWanted = false;
static void presentAndShoot() {
  followGhost();
  presentFrame();
  if (shotWanted) saveShots();
  shotWanted = false;
}

// --ghost's and --ghost-name's values ("" when not given).
static std::string ghostFile, ghostName;

// The command line: --version, --replay FILE, --daily [YYYY-MM-DD] [--ghost FILE|none]
// [--ghost-name NAME], or nothing. Returns the exit status when the game should not start, -1
// when it should; replayPath is set for --replay, dailyVoyage for --daily (today by the UTC
// calendar when no day is given).
static int readArguments(int argc, char** argv, const char*& replayPath) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Quillbrine %s\n", gameVersion());
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--replay") == 0) {
    replayPath = argv[2];
    return -1;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--daily") == 0) {
    const bool dayGiven = argc >= 3 && std::strncmp(argv[2], "--", 2) != 0;
    int i = dayGiven ? 3 : 2;
    for (; i + 1 < argc; i += 2) {
      if (std::strcmp(argv[i], "--ghost") == 0) ghostFile = argv[i + 1];
      else if (std::strcmp(argv[i], "--ghost-name") == 0) ghostName = argv[i + 1];
      else break;
    }
    if (i == argc) {
      dailyVoyage = dayGiven ? parseDay(argv[2]) : todayUtc();
      if (dailyVoyage) return -1;
      std::fprintf(stderr, "quillbrine: --daily \"%s\": not a date (YYYY-MM-DD)\n", argv[2]);
      return 2;
    }
  }
  if (argc == 1) return -1;
  std::fprintf(stderr, "usage: quillbrine [--version | --replay FILE | --daily [YYYY-MM-DD] "
                       "[--ghost FILE|none] [--ghost-name NAME]]\n");
  return 2;
}

int main(int argc, char** argv) {
  // quillbrine --replay FILE watches a replay; the player's own files stay untouched.
  const char* replayPath = nullptr;
  const int argumentStatus = readArguments(argc, argv, replayPath);
  if (argumentStatus >= 0) return argumentStatus;
  Replay replay;
  const bool watching = replayPath != nullptr;
  std::string fault;
  if (watching && !readReplay(replayPath, replay, fault)) {
    std::fprintf(stderr, "quillbrine: %s: %s\n", replayPath, fault.c_str());
    return 2;
  }
  // A desktop monitor shows the handheld's 320 x 240 tiny, so the window can open larger.
  const char* scaleText = std::getenv("QUILLBRINE_SCALE");
  int scale = parseWindowScale(scaleText);
  if (scale == 0) {
    std::fprintf(stderr, "quillbrine: QUILLBRINE_SCALE=\"%s\" ignored (it takes 1 to 6)\n",
                 scaleText);
    scale = 1;
  }
  screenWidth *= scale;
  screenHeight *= scale;
  // Started by a launcher as its console's session leader, the game is hung up when SDL's
  // keyboard set-up lets go of that console; it plays on. SIGTERM and SIGINT stay SDL's
  // quit events, so they end the game through the loop's own way out.
  std::signal(SIGHUP, SIG_IGN);
  // No sound device is no reason to stop: the game then plays silently.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK) != 0 &&
      SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0) {
    std::fprintf(stderr, "quillbrine: cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  SDL_ShowCursor(SDL_DISABLE);
  openVibration("/dev/miyoo_vir");
  const std::string caption =
      dailyVoyage ? "Quillbrine: daily voyage " + dayText(dailyVoyage) : "Quillbrine";
  SDL_WM_SetCaption(caption.c_str(), nullptr);
  if (dailyVoyage) {
    std::printf("quillbrine: daily voyage of %s (UTC)\n", dayText(dailyVoyage).c_str());
    std::fflush(stdout);
  }
  if (!openDisplay()) {
    std::fprintf(stderr, "quillbrine: cannot open a %dx%d 16-bit video mode: %s\n", screenWidth,
                 screenHeight, SDL_GetError());
    closeVibration();
    SDL_Quit();
    return 1;
  }
  fillPalettes();
  presentFrame();
  saveDirectory = buildSaveDirectory(std::getenv("HOME"));
#ifdef QB_DESKTOP_CONTROLS
  // A pad whose buttons sit elsewhere than the common layout's is described in this file.
  loadPadMap(saveDirectory + "pad");
#endif
  const unsigned seed = unsigned(std::time(nullptr));
  std::srand(seed);
  presentHook = presentAndShoot;
  if (!watching) startRecording(seed, gameVersion());
  chooseGhost(ghostFile, ghostName);
  if (ghostRaced()) presentOverlay = drawGhostOver;
  std::string titleShown = caption;

  bool quit = false;
  int status = 0;
  if (watching) {
    status = watchReplay(replay);
    quit = true;
  }
  while (!quit) {
    uint32_t frameStart = SDL_GetTicks();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) {
        quit = true;
      } else if (event.type == SDL_VIDEORESIZE) {
        if (!resizeDisplay(event.resize.w, event.resize.h))
          std::fprintf(stderr,
                       "quillbrine: cannot open a %dx%d video mode; asking for %dx%d again\n",
                       event.resize.w, event.resize.h, screenWidth, screenHeight);
      } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_RCTRL) {
        quit = true;
      } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F9) {
        requestReplaySave();
      } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F12) {
        shotWanted = true;
      }
    }
    runFrame();
    if (ghostRaced() && caption + ": " + ghostTitle() != titleShown) {
      titleShown = caption + ": " + ghostTitle();
      SDL_WM_SetCaption(titleShown.c_str(), nullptr);
    }
#ifdef QB_DESKTOP_CONTROLS
    // After the picture, so the time a look at the devices takes comes out of the frame's sleep.
    lookForPad();
#endif
    uint32_t now = SDL_GetTicks();
    int wait = frameWait(frameStart, now, SDL_GetTicks());
    if (wait > 0) SDL_Delay(uint32_t(wait));
  }

  endFrames();
  closeVibration();
  releaseAudio();
  SDL_Quit();
  return status;
}
