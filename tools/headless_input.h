// headless_input.h: programmed input sources for the headless runner (an autopilot, random
// button mashing), chosen with --source NAME. They set keys in the SDL key array per frame.
#pragma once
#include <cstdint>
#include <string>

bool headlessInputSourceKnown(const std::string& name);
// Adds the keys the source holds during frame to keys (indexed by SDL key code).
void headlessInputSource(const std::string& name, long frame, uint8_t* keys);
