// daily.cpp: the daily voyage's dates, the day's seed and the start of a daily game.
#include "game/daily.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "game/state.h"
#include "screens/dialogue.h"

DayNumber dailyVoyage = 0;

namespace {

bool leapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned daysInMonth(unsigned year, unsigned month) {
  static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29 : days[month - 1];
}

}  // namespace

bool realDay(DayNumber number) {
  const unsigned year = number / 10000, month = number / 100 % 100, day = number % 100;
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= daysInMonth(year, month);
}

DayNumber parseDay(const char* text) {
  if (!text) return 0;
  DayNumber number = 0;
  for (int i = 0; i < 10; i++) {
    const char c = text[i];
    if (i == 4 || i == 7) {
      if (c != '-') return 0;
      continue;
    }
    if (c < '0' || c > '9') return 0;
    number = number * 10 + DayNumber(c - '0');
  }
  if (text[10] != '\0') return 0;
  return realDay(number) ? number : 0;
}

std::string dayText(DayNumber day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned(day / 10000 % 10000),
                unsigned(day / 100 % 100), unsigned(day % 100));
  return text;
}

DayNumber todayUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return DayNumber(utc.tm_year + 1900) * 10000 + DayNumber(utc.tm_mon + 1) * 100 +
         DayNumber(utc.tm_mday);
}

unsigned daySeed(DayNumber day) { return unsigned(day); }

void startDailyGame() {
  if (!dailyVoyage) return;
  std::srand(daySeed(dailyVoyage));
  // The frame that starts the game ends by advancing this to 1, as in every daily game.
  frameTick = 0;
  portraitTick = 0;
}
