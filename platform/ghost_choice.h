// ghost_choice.h: which ghost the desktop's daily voyage races: a track or a daily file given
// with --ghost (a daily file is made into a track by the headless runner in a process of its
// own), else the player's own kept best of the day, or none. Called once by main at start.
#pragma once
#include <string>

// ghostFile: --ghost's value ("" when not given, "none" for no ghost); ghostName: --ghost-name
// or "". Races the chosen ghost (sea/ghost.h); anything refused is said in one line on stderr
// and the game goes on without a ghost. Needs dailyVoyage and the save directory set.
void chooseGhost(const std::string& ghostFile, const std::string& ghostName);
