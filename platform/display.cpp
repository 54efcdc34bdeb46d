// display.cpp: presentation of the frame buffer on the SDL 1.2 video surface.
#include "platform/display.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>

#include "gfx/framebuffer.h"
#include "platform/scaler.h"

int screenWidth = 320;
int screenHeight = 240;
SDL_Surface* (*setVideoMode)(int, int, int, uint32_t) = SDL_SetVideoMode;
void (*presentOverlay)(uint8_t*, int, int, int) = nullptr;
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

// Memory order of a doubled pair of pixels in one 64-bit word: first, first, second, second.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
static constexpr int FirstShift = 32, SecondShift = 0;
#else
static constexpr int FirstShift = 0, SecondShift = 32;
#endif

static inline uint64_t doubledPair(uint16_t first, uint16_t second) {
  return (uint64_t(first * 0x10001u) << FirstShift) | (uint64_t(second * 0x10001u) << SecondShift);
}

// The default window and the handheld's screen are exactly twice the picture each way, and
// there SDL_SoftStretch's general stepping costs several times the whole game's frame. Every
// picture pixel becomes a 2 x 2 block, so a pair of them is one 64-bit word written to two
// rows: the same bytes as the stretch. Needs rows 8-byte aligned, which SDL's 16-bit
// surfaces of this width are; anything else goes the general way.
static bool presentDoubled(SDL_Surface* surface) {
  if (surface->w != 2 * ScreenWidth || surface->h != 2 * ScreenHeight ||
      surface->format->BytesPerPixel != 2 || surface->pitch < 4 * ScreenWidth ||
      surface->pitch % 8 != 0)
    return false;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return true;  // nothing to draw on
  uint8_t* rows = static_cast<uint8_t*>(surface->pixels);
  const bool aligned = reinterpret_cast<uintptr_t>(rows) % 8 == 0;
  if (aligned) {
    const int pitch = surface->pitch;
    for (int y = 0; y < ScreenHeight; y++) {
      const uint16_t* source = frameBuffer + y * ScreenWidth;
      uint64_t* upper = reinterpret_cast<uint64_t*>(rows + 2 * y * pitch);
      uint64_t* lower = reinterpret_cast<uint64_t*>(rows + (2 * y + 1) * pitch);
      for (int x = 0; x < ScreenWidth / 2; x++) {
        const uint64_t pair = doubledPair(source[2 * x], source[2 * x + 1]);
        upper[x] = pair;
        lower[x] = pair;
      }
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return aligned;
}

// Every other size of 16-bit surface: the same pixels as SDL_SoftStretch, each picture row
// widened once and copied to the window rows it covers (platform/scaler.cpp).
static bool presentStretched(SDL_Surface* surface) {
  if (surface->format->BytesPerPixel != 2) return false;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return true;  // nothing to draw on
  stretchPicture(frameBuffer, static_cast<uint8_t*>(surface->pixels), surface->pitch, surface->w,
                 surface->h);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return true;
}

void presentFrame() {
  if (!videoSurface) return;
  if (!presentDoubled(videoSurface) && !presentStretched(videoSurface)) {
    // With all masks zero SDL gives a 16-bit surface the RGB565 masks; no pixels are copied.
    SDL_Surface* wrapper = SDL_CreateRGBSurfaceFrom(frameBuffer, ScreenWidth, ScreenHeight, 16,
                                                    ScreenWidth * 2, 0, 0, 0, 0);
    if (wrapper) {
      SDL_SoftStretch(wrapper, nullptr, videoSurface, nullptr);
      SDL_FreeSurface(wrapper);
    }
  }
  // Over the window's pixels only: the frame buffer, its hashes and shots never see it.
  if (presentOverlay && videoSurface->format->BytesPerPixel == 2 &&
      (!SDL_MUSTLOCK(videoSurface) || SDL_LockSurface(videoSurface) == 0)) {
    presentOverlay(static_cast<uint8_t*>(videoSurface->pixels), videoSurface->pitch,
                   videoSurface->w, videoSurface->h);
    if (SDL_MUSTLOCK(videoSurface)) SDL_UnlockSurface(videoSurface);
  }
  SDL_Flip(videoSurface);
}
