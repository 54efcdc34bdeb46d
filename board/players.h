// players.h: a player's streaks, counted from the days the name sent a run in its day's window;
// routes.cpp's player's page and its JSON show them.
#pragma once
#include <cstdint>
#include <vector>

#include "game/daily.h"

struct PlayerStreaks {
  int64_t current = 0;  // the streak that can still grow: its last day is today, yesterday or the day before
  int64_t longest = 0;
};

// inTime: the days with a run sent in time, newest first, each once; today: the board's today.
PlayerStreaks playerStreaks(const std::vector<DayNumber>& inTime, DayNumber today);
