// gif.h: the headless runner's animated GIF of the frames it runs (--gif).
#pragma once
#include <cstdint>
#include <string>

// False in a runner built without giflib (the handheld's, the Node build's).
bool gifWriterBuilt();
// Starts a GIF at path, each pixel a scale x scale block.
void beginGif(const std::string& path, int scale);
// The next frame's finished 160 x 120 picture (frames come 40 a second).
void addGifFrame(const uint16_t* pixels);
// Writes the file; false with why.
bool finishGif(std::string& reason);
// Removes the unfinished file at once; safe inside a signal handler (the run is being stopped).
void removeUnfinishedGif();
