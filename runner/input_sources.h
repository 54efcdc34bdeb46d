// input_sources.h: programmed input sources for the headless runner (an autopilot, random
// button mashing), chosen with --source NAME. They set keys in the SDL key array per frame.
// Also the full sea the runner, the frame bench and the mix check can ask for.
#pragma once
#include <cstdint>
#include <string>

bool headlessInputSourceKnown(const std::string& name);
// Adds the keys the source holds during frame to keys (indexed by SDL key code).
void headlessInputSource(const std::string& name, long frame, uint8_t* keys);
// For measurements, between frames: from fromLevel on (never when it is negative), while the
// player's ship sails, brings pirates in with the game's own spawnPirate until the sea holds
// as many as the level allows.
void keepSeaFull(int fromLevel);
