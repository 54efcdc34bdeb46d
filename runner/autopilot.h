// autopilot.h: the autopilot input source of the headless runner, tests and benchmarks.
#pragma once
#include <cstdint>

// Sets the keys (indexed by SDL key code) the autopilot holds during frame.
void autopilotButtons(long frame, uint8_t* keys);
// With QB_AUTOPILOT_LOG set, a line on stderr whenever the game state, level or a life
// changes; QB_AUTOPILOT_TRACE=N prints the route every N frames.
void logProgress(long frame);
