// recorder.h: keeps the session from power-on (seed, the best score read at start, every change
// of the buttons; in a daily session the game under way alone, from its start) and writes it as
// a replay: last.qbr at every game over, best.qbr when that game set a new best,
// daily-YYYY-MM-DD.qbr when a daily game beat that day's kept game, a dated file when the
// player asks. Run by the frame step.
#pragma once
#include <cstdint>
#include <string>

// Starts keeping the session; called once before the first frame, after srand(seed) and after
// dailyVoyage is set.
// gameVersion is the version text written into every replay.
void startRecording(unsigned seed, const char* gameVersion);
// Stops keeping it (tests that play a recorded session back in the same process).
void stopRecording();
// Called by runFrame before the dispatcher and after the presentation (before the clear).
void recordFrameStart();
void recordFrameEnd();
// The session so far is saved at the end of the current frame as replays/DATE_TIME.qbr, cut at
// that frame with its gold and picture, and one line on stdout says where.
void requestReplaySave();

// Replays that could not be written since startRecording (each said on stderr); the runner
// ends with a failure when there were any.
extern int replaysNotSaved;
// Frames run since power-on: during runFrame, the number of the frame being run.
extern uint32_t sessionFrame;

// 64-bit FNV-1a over the finished picture, each pixel's low byte first, so every build and
// CPU gives the same number for the same picture.
uint64_t pictureHash();
// The replays folder beside the score file.
std::string replayDirectory();
