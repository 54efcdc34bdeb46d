// daily.cpp: the daily voyage's dates, the day's seed and the start of a daily game.
#include "game/daily.h"

#include <cstdint>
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

DayNumber dayOfUnixSeconds(int64_t seconds) {
  // Days since 1970 turned into a date of the proleptic Gregorian calendar, counted in eras of
  // 400 years (146,097 days) that start on 1 March, so the leap day ends each year.
  int64_t days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
  days += 719468;  // from 1970-01-01 back to 0000-03-01
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return DayNumber(year * 10000 + month * 100 + day);
}

DayNumber todayUtc() { return dayOfUnixSeconds(int64_t(std::time(nullptr))); }

unsigned daySeed(DayNumber day) { return unsigned(day); }

void startDailyGame() {
  if (!dailyVoyage) return;
  std::srand(daySeed(dailyVoyage));
  // The frame that starts the game ends by advancing this to 1, as in every daily game.
  frameTick = 0;
  portraitTick = 0;
}
