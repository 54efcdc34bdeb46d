// replay_window.h: the desktop window's replays and screenshots: watching a replay
// (quillbrine --replay FILE) and the F12 shots.
#pragma once

struct Replay;

// Plays the replay in the window from power-on: the frames before its game run unseen at
// full speed, the game at 40 frames a second (Start switches to 4x and back, Right Ctrl
// quits), then the last picture stays until a key. Returns the exit status.
int watchReplay(const Replay& replay);
// Writes the finished picture into the shots folder beside the score file, at 160 x 120 and
// at the window's whole scale, and says where on stdout. Called during the presentation.
void saveShots();
