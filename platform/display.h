// display.h: the SDL video surface and the stretch of the frame buffer onto it.
#pragma once

#include <cstdint>

struct SDL_Surface;

// Opens the video mode at screenWidth x screenHeight, 16 bits; false when it cannot.
bool openDisplay();
// Stretches the 160 x 120 frame buffer over the whole video surface and flips; presents
// nothing while no video mode is open.
void presentFrame();
// A resize event: re-open the video mode at the new size. When that size cannot be had the
// previous one is opened again; false when the new size was refused.
bool resizeDisplay(int width, int height);

// The window scale from the text of QUILLBRINE_SCALE: 1 when unset, the digit 1 to 6 as
// written, 0 for anything else (the caller says so and keeps 1).
int parseWindowScale(const char* text);
// The video mode flags under a video driver: a desktop window (x11) may also be resized.
uint32_t videoModeFlags(const char* driverName);

// Drawn over the video surface after each presentation's stretch, before the flip (the raced
// ghost); nullptr draws nothing. Gets the surface's 16-bit pixels, pitch and size.
extern void (*presentOverlay)(uint8_t* pixels, int pitch, int width, int height);

extern int screenWidth;
extern int screenHeight;
// Stands in for SDL_SetVideoMode, so tests can refuse a mode.
extern SDL_Surface* (*setVideoMode)(int width, int height, int bitsPerPixel, uint32_t flags);
