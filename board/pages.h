// pages.h: the board's own pages: a day's board with its upload form, and their script and style.
#pragma once
#include <string>
#include <vector>

#include "store.h"

// HTML of one day's board, its late runs beneath; every name and text from the store is
// escaped, and names link to their player's page. watchOpens: when the day's runs can be
// watched (its runs are sealed until then), or "" when they can now.
std::string boardPage(const std::string& day, const std::string& today,
                      const std::vector<RunRecord>& rows, const std::vector<RunRecord>& late,
                      const std::vector<DayCount>& days, const std::string& watchOpens);
// HTML of a player's page: its streaks and best rank, and one page of its days (rows), newest
// first, of pages.
std::string playerPage(const std::string& name, const std::string& today,
                       const std::vector<PlayerDay>& rows, size_t page, size_t pages,
                       int64_t bestRank, int64_t currentStreak, int64_t longestStreak);
// HTML of the list of days with runs, page 1 the newest BoardDaysShown.
std::string daysPage(const std::vector<DayCount>& days, size_t page);
// What a run's page shows beside its record.
struct RunPageFacts {
  int64_t rank = 0;     // its place among the day's names (hidden runs left out)
  int64_t ranked = 0;   // the names ranked that day
  bool picture = false; // its last picture is kept (runs stored before pictures were have none)
  std::string base;     // the board's public address, for the preview tags' absolute URLs
  std::string rules;    // the rules it was played by, "" when not known
};
// HTML of one run's page, with Open Graph and Twitter card tags for link previews.
std::string runPage(const RunRecord& run, const RunPageFacts& facts);
extern const char* const BoardPageScript;  // /board-page.js: the upload form
extern const char* const BoardPageStyle;   // /board.css
