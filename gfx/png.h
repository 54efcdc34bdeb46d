// png.h: a picture of the frame buffer (or of a presented 16-bit window) as a PNG file (8-bit RGB, the colours widened as
// everywhere), for the headless runner's dumps and the game's screenshots.
#pragma once
#include <cstdint>
#include <string>

// Writes the 160 x 120 pixels, each one a scale x scale block; false when the file cannot be
// written.
bool writePicturePng(const std::string& path, const uint16_t* pixels, int scale);
// Writes a 16-bit RGB565 window of width x height pixels, pitch bytes a row, as it is: what
// was presented, the raced ghost with it (the runner's --window-at).
bool writeWindowPng(const std::string& path, const uint8_t* pixels, int pitch, int width,
                    int height);
