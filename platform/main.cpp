// main.cpp: the process: start SDL, open the display, run frames at 40 per second, shut down.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "game/version.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/frame.h"
#include "platform/input.h"

// The command line: --version, or nothing. Returns the exit status when the game should not
// start, -1 when it should.
static int readArguments(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Quillbrine %s\n", gameVersion());
      return 0;
    }
    std::fprintf(stderr, "usage: quillbrine [--version]\n");
    return 2;
  }
  return -1;
}

int main(int argc, char** argv) {
  const int argumentStatus = readArguments(argc, argv);
  if (argumentStatus >= 0) return argumentStatus;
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
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK) != 0) {
    std::fprintf(stderr, "quillbrine: cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  SDL_ShowCursor(SDL_DISABLE);
  openVibration("/dev/miyoo_vir");
  SDL_WM_SetCaption("Quillbrine", nullptr);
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
  std::srand(unsigned(std::time(nullptr)));
  presentHook = presentFrame;

  bool quit = false;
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
      }
    }
    runFrame();
    uint32_t now = SDL_GetTicks();
    int wait = frameWait(frameStart, now, SDL_GetTicks());
    if (wait > 0) SDL_Delay(uint32_t(wait));
  }

  closeVibration();
  releaseAudio();
  SDL_Quit();
  return 0;
}
