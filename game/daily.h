// daily.h: the daily voyage: which UTC day a session sails, the day's seed, and the reseeding
// of every game of that session at its start, so each game of a day has the same islands.
#pragma once
#include <cstdint>
#include <string>

// A calendar day as the number YYYYMMDD (20261215 for 15 December 2026); 0 for none.
using DayNumber = uint32_t;

// The day the session sails, or 0 for ordinary games. Set before the first frame (and before
// startRecording) by the program's start or by a replay's playback.
extern DayNumber dailyVoyage;

// "YYYY-MM-DD" with a real date of the years 0001 to 9999; 0 when malformed or impossible.
DayNumber parseDay(const char* text);
// Whether number names a real date (month 1 to 12, the day within that month, leap years kept).
bool realDay(DayNumber number);
// "YYYY-MM-DD".
std::string dayText(DayNumber day);
// The UTC calendar day of a moment given as seconds since 1970-01-01 00:00 UTC: 64 bits, so a
// build whose time_t has 32 (the browser's) still counts past January 2038.
DayNumber dayOfUnixSeconds(int64_t seconds);
// Today by the UTC calendar.
DayNumber todayUtc();
// The seed every game of day is started with: the day written as YYYYMMDD, so different days
// never share a seed and anyone can tell the seed from the date.
unsigned daySeed(DayNumber day);

// Called as a game starts, before its islands are made: in a daily session it seeds the
// random draws with the day's seed and sets the animation counters as every daily game
// starts them, so nothing from before this game reaches it. Ordinary games: nothing.
void startDailyGame();
