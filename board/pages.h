// pages.h: the board's own pages: a day's board with its upload form, and their script and style.
#pragma once
#include <string>
#include <vector>

#include "store.h"

// HTML of one day's board; every name and text from the store is escaped. watchOpens: when
// the day's runs can be watched (its runs are sealed until then), or "" when they can now.
std::string boardPage(const std::string& day, const std::string& today,
                      const std::vector<RunRecord>& rows, const std::vector<DayCount>& days,
                      const std::string& watchOpens);
// HTML of the list of days with runs, page 1 the newest BoardDaysShown.
std::string daysPage(const std::vector<DayCount>& days, size_t page);
extern const char* const BoardPageScript;  // /board-page.js: the upload form
extern const char* const BoardPageStyle;   // /board.css
