// display.cpp: presentation of the frame buffer on the SDL 1.2 video surface.
#include "platform/display.h"

#include <SDL.h>

#include "gfx/framebuffer.h"

int screenWidth = 320;
int screenHeight = 240;
static SDL_Surface* videoSurface = nullptr;

bool openDisplay() {
  videoSurface = SDL_SetVideoMode(screenWidth, screenHeight, 16, SDL_HWSURFACE | SDL_DOUBLEBUF);
  return videoSurface != nullptr;
}

bool resizeDisplay(int width, int height) {
  screenWidth = width;
  screenHeight = height;
  SDL_Surface* surface =
      SDL_SetVideoMode(screenWidth, screenHeight, 16, SDL_HWSURFACE | SDL_DOUBLEBUF);
  // Keep presenting on the old surface if the new size cannot be had.
  if (surface) videoSurface = surface;
  return surface != nullptr;
}

void presentFrame() {
  if (!videoSurface) return;
  // With all masks zero SDL gives a 16-bit surface the RGB565 masks; no pixels are copied.
  SDL_Surface* wrapper = SDL_CreateRGBSurfaceFrom(frameBuffer, ScreenWidth, ScreenHeight, 16,
                                                  ScreenWidth * 2, 0, 0, 0, 0);
  if (wrapper) {
    SDL_SoftStretch(wrapper, nullptr, videoSurface, nullptr);
    SDL_FreeSurface(wrapper);
  }
  SDL_Flip(videoSurface);
}
