// main.cpp: the process: start SDL, open the display, run frames at 40 per second, shut down.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/frame.h"
#include "platform/input.h"

int main(int, char**) {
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
