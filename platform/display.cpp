// display.cpp: presentation of the frame buffer on the SDL 1.2 video surface.
#include "platform/display.h"

#include <SDL.h>

#include <cstring>

#include "gfx/framebuffer.h"

int screenWidth = 320;
int screenHeight = 240;
SDL_Surface* (*setVideoMode)(int, int, int, uint32_t) = SDL_SetVideoMode;
static SDL_Surface* videoSurface = nullptr;
static uint32_t videoFlags = SDL_HWSURFACE | SDL_DOUBLEBUF;

int parseWindowScale(const char* text) {
  if (!text) return 1;
  if (text[0] >= '1' && text[0] <= '6' && text[1] == '\0') return text[0] - '0';
  return 0;
}

uint32_t videoModeFlags(const char* driverName) {
  uint32_t flags = SDL_HWSURFACE | SDL_DOUBLEBUF;
  // On a desktop the window can be dragged to any size and the picture stretches with it;
  // the handheld's framebuffer keeps its one fixed mode.
  if (driverName && std::strcmp(driverName, "x11") == 0) flags |= SDL_RESIZABLE;
  return flags;
}

bool openDisplay() {
  char driver[32] = "";
  videoFlags = videoModeFlags(SDL_VideoDriverName(driver, sizeof driver));
  videoSurface = setVideoMode(screenWidth, screenHeight, 16, videoFlags);
  return videoSurface != nullptr;
}

bool resizeDisplay(int width, int height) {
  int previousWidth = screenWidth;
  int previousHeight = screenHeight;
  screenWidth = width;
  screenHeight = height;
  videoSurface = setVideoMode(screenWidth, screenHeight, 16, videoFlags);
  if (videoSurface) return true;
  // SDL lets go of the old surface's pixels before it tries the new mode, so the old pointer
  // cannot be kept: the size that worked is asked for again. Should that fail too, nothing is
  // presented until a later resize gets a mode.
  screenWidth = previousWidth;
  screenHeight = previousHeight;
  videoSurface = setVideoMode(screenWidth, screenHeight, 16, videoFlags);
  return false;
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
