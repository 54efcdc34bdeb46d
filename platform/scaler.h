// scaler.h: the 160 x 120 picture stretched over a 16-bit surface of any size, called by
// presentFrame for every window size but the doubled one. No SDL here.
#pragma once

#include <cstdint>

// Writes the stretch of picture (160 x 120 RGB565) into pixels (width x height, pitch bytes a
// row): the very pixels of SDL_SoftStretch's nearest-neighbour stepping.
void stretchPicture(const uint16_t* picture, uint8_t* pixels, int pitch, int width, int height);
