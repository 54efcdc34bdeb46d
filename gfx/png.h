// png.h: a picture of the frame buffer as a PNG file (8-bit RGB, the colours widened as
// everywhere), for the headless runner's dumps and the game's screenshots.
#pragma once
#include <cstdint>
#include <string>

// Writes the 160 x 120 pixels, each one a scale x scale block; false when the file cannot be
// written.
bool writePicturePng(const std::string& path, const uint16_t* pixels, int scale);
