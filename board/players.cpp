// players.cpp: a player's streaks: runs of consecutive UTC days, each with a run sent in its
// day's window (a late run is kept, but counts for no streak).
#include "players.h"

// Days since 1970-01-01 of a real day, so that consecutive days across a month's or a year's end
// (and 29 February) differ by one.
static int64_t dayIndex(DayNumber day) {
  int64_t year = day / 10000, month = day / 100 % 100, date = day % 100;
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + date - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

PlayerStreaks playerStreaks(const std::vector<DayNumber>& inTime, DayNumber today) {
  PlayerStreaks out;
  int64_t length = 0, previous = 0;
  bool newest = true;  // still in the streak that holds the newest day
  for (DayNumber day : inTime) {
    const int64_t index = dayIndex(day);
    if (length > 0 && index == previous - 1) {
      length++;
    } else {
      newest = length == 0;
      length = 1;
    }
    previous = index;
    if (length > out.longest) out.longest = length;
    if (newest) out.current = length;
  }
  // A day takes runs until the end of the next UTC day, so a streak whose last day is the day
  // before yesterday is not broken yet: yesterday's voyage can still be sent, until tonight.
  if (inTime.empty() || dayIndex(inTime.front()) < dayIndex(today) - 2) out.current = 0;
  return out;
}
