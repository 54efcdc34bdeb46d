// playback.h: a replay played again from power-on (a daily one from its game's first frame):
// a scratch home holding the recorded best score (the player's own files are never touched),
// the recorded seed, and the recorded buttons fed in before each frame. Used by the game's
// window and the headless runner.
#pragma once
#include <cstdint>
#include <string>

#include "game/replay.h"

// Makes the scratch home, points saveDirectory into it, seeds the random draws and sails the
// replay's day (or none); false,
// with why, when the scratch home cannot be made.
bool startPlayback(const Replay& replay, std::string& reason);
// Before each frame: feeds the buttons the replay holds in frame (frames rising from 0).
void feedPlaybackFrame(const Replay& replay, uint32_t frame);
// Removes the scratch home and what the game wrote there.
void endPlayback();

// The first difference between a played frame and the replay's end, or "" when they agree.
std::string playbackDifference(const Replay& replay, int32_t gold, uint64_t hash);
