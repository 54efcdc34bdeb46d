// display.h: the SDL video surface and the stretch of the frame buffer onto it.
#pragma once

// Opens the video mode at screenWidth x screenHeight, 16 bits; false when it cannot.
bool openDisplay();
// Stretches the 160 x 120 frame buffer over the whole video surface and flips.
void presentFrame();
// A resize event: re-open the video mode at the new size.
bool resizeDisplay(int width, int height);

extern int screenWidth;
extern int screenHeight;
