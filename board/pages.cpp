// pages.cpp: the board's pages, made on the server with every stored text escaped; the only
// script is the upload form's, served as a file of its own (the pages allow no inline script).
#include "pages.h"

#include <cctype>

#include "config.h"

// Makes text fit for element content and for quoted attributes: both quote marks are replaced, so
// a value cannot end the attribute it stands in. Bytes of multi-byte UTF-8 letters match no case
// and pass through as they are. Call it once on raw text, where the text enters the page: a second
// call would turn the ampersand of "&lt;" into "&amp;lt;" and the reader would see the code, not
// the character.
static std::string escape(const std::string& text) {
  std::string out;
  // Reads the input and writes a separate string, so the ampersands of the replacements are not
  // met and replaced again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A name as a path segment: every byte but letters, digits and "-._~" percent-encoded.
static std::string pathSegment(const std::string& text) {
  // Indexed by half a byte, 0 to 15.
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: a byte above 127 held in a signed char would be negative, which
  // std::isalnum does not accept and which would make c >> 4 a negative index.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // High half first, then low: a space is 32, so 32 >> 4 is 2 and 32 & 15 is 0, giving "%20".
      // A two-byte UTF-8 letter becomes two such groups.
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// A name, linked to its player's page.
static std::string playerLink(const std::string& name) {
  // The name is encoded twice over, each way for its own place: percent-encoded in the address,
  // HTML-escaped in the visible text. The output of pathSegment holds just letters, digits, "-._~"
  // and "%", so it needs no escape() of its own inside the attribute.
  return "<a href=\"/players/" + pathSegment(name) + "\">" + escape(name) + "</a>";
}

// "3 players", or "the top 100 of 250 players" past what a day's table shows.
static std::string playersText(int64_t players) {
  // Only exactly 1 takes the singular; 0 gives "0 players".
  const std::string all = std::to_string(players) + (players == 1 ? " player" : " players");
  // A day with exactly BoardTopRows players fits the table whole, so it keeps the plain count.
  if (players <= BoardTopRows) return all;
  return "the top " + std::to_string(BoardTopRows) + " of " + all;
}

// The days from first on, BoardDaysShown of them, as a list of links; the count is of the
// players ranked that day, as many as the day's table shows (each name's best game).
static std::string dayLinks(const std::vector<DayCount>& days, size_t first) {
  std::string html = "<ul class=\"days\">\n";
  // Two limits end the loop: the end of the list, and the window of BoardDaysShown entries. A
  // first past the end gives an empty list instead of a read outside the vector, which is what a
  // page number too high relies on.
  for (size_t i = first; i < days.size() && i < first + BoardDaysShown; i++) {
    const DayCount& d = days[i];
    html += "<li><a href=\"/days/" + escape(d.day) + "\"><span class=\"day\">" + escape(d.day) +
            "</span></a> <small>" + playersText(d.players) + "</small></li>\n";
  }
  return html + "</ul>\n";
}

// When a sealed day's runs can be watched, as words that wrap on a phone: "2026-12-17 00:00
// UTC", the exact time (ISO 8601) kept in the element for programs.
static std::string openingTime(const std::string& iso) {
  // Characters 0 to 9 are the date and 11 to 15 the hour and minute; the "T" at 10 and all from
  // the seconds on are left out of the shown words. A text under 16 characters is shown unchanged:
  // without the length test, substr(11, 5) would throw for one shorter than 11.
  std::string shown = iso.size() >= 16 ? iso.substr(0, 10) + " " + iso.substr(11, 5) + " UTC" : iso;
  return "<time datetime=\"" + escape(iso) + "\">" + escape(shown) + "</time>";
}

// Time played, minutes and seconds, from frames at 40 a second.
static std::string playTime(int64_t frames) {
  // Whole seconds, the rest dropped: 5030 frames are 125 seconds, shown as "2:05".
  int64_t seconds = frames / 40;
  // Seconds below 10 get a leading zero, so 5 reads "05". Minutes are not folded into hours:
  // 150000 frames are 3750 seconds, shown as "62:30".
  std::string s = std::to_string(seconds % 60);
  return std::to_string(seconds / 60) + ":" + (s.size() < 2 ? "0" + s : s);
}

// The day's runs sent after it closed, beneath its board: kept and watchable, never ranked.
static std::string lateTable(const std::vector<RunRecord>& late) {
  // No late runs, no heading and no table: boardPage can append the result without a test of its
  // own.
  if (late.empty()) return "";
  std::string html = "<h3>Sent late</h3>\n<p class=\"rules\">Sent after the day closed (from a "
                     "device that synced later): kept, and not ranked.</p>\n<table id=\"late\">\n"
                     "<tr><th>Name</th><th>Gold</th><th><abbr title=\"time played, minutes:seconds\">"
                     "Time</abbr></th><th></th></tr>\n";
  // Rows come out in the order given and carry no rank. The Watch link is there whatever the day,
  // since no opening time reaches this function. The table's id is "late", so the page script,
  // which looks for rows in "#board", does not mark the player's own name here.
  for (const RunRecord& r : late) {
    const std::string id = std::to_string(r.id);
    html += "<tr data-id=\"" + id + "\"><td class=\"name\">" + playerLink(r.name) + "</td><td>" +
            std::to_string(r.gold) + "</td><td>" + playTime(r.frames) +
            "</td><td><a href=\"/play/?watch=" + id + "\">Watch</a></td></tr>\n";
  }
  return html + "</table>\n";
}

// Builds the whole page of one day as a single string from data already read; it asks for nothing
// itself. The rows must come best first, because a run's place in the vector becomes its rank. The
// days list is shown from its start and must run from newest to oldest for the "Older days" link
// to be true. A watchOpens that is not empty seals the Watch links of the ranked table; an empty
// one opens them.
std::string boardPage(const std::string& day, const std::string& today,
                      const std::vector<RunRecord>& rows, const std::vector<RunRecord>& late,
                      const std::vector<DayCount>& days, const std::string& watchOpens) {
  // A comparison of texts, so both days must be written the same way. It decides the "(today)"
  // mark, the words for an empty board and whether a link back to today is needed.
  const bool isToday = day == today;
  // The data-today attribute hands the server's day to the script, which compares a stored run's
  // day with it to say "today" or name the date. The "next-day" span is sent empty and the script
  // fills it with the countdown. BoardLateDaysMost is put into the rules text from the constant,
  // so the words follow a change of it.
  std::string html =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Quillbrine: the daily voyage of " + escape(day) + "</title>\n"
      "<link rel=\"icon\" href=\"data:,\">\n<link rel=\"stylesheet\" href=\"/board.css\">\n"
      "</head>\n<body data-today=\"" + escape(today) + "\">\n<header>\n<h1>Quillbrine</h1>\n"
      "<p class=\"lead\">A sailing and trading game. Each day brings one voyage, the same islands "
      "for everyone: sail it, trade, and your gold goes on this board.</p>\n"
      "<p><a class=\"play\" href=\"/play/?daily\">Play today's voyage</a></p>\n"
      "<p class=\"rules\">Ranked by gold: each name counts once, with its best game; a tie goes to "
      "the game sent first.<br>Days follow UTC; today's and yesterday's voyages are ranked, and one up to " +
      std::to_string(BoardLateDaysMost) + " days old is kept beneath its day's board, as sent late. "
      "<span id=\"next-day\"></span></p>\n</header>\n<main>\n<h2>The board of <span class=\"day\">" +
      escape(day) + "</span>" + (isToday ? " (today)" : "") + "</h2>\n";
  // An empty day gets a sentence instead of a table with just a header; today's invites a game, a
  // past day's states that none came.
  if (rows.empty()) {
    html += std::string("<p id=\"empty\">") +
            (isToday ? "No games on the board yet today: play the voyage and be the first."
                     : "No games were sent on this day.") + "</p>\n";
  } else {
    html += "<table id=\"board\">\n<tr><th>Rank</th><th>Name</th><th>Gold</th>"
            "<th><abbr title=\"time played, minutes:seconds\">Time</abbr></th>"
            "<th class=\"played-by\"><abbr title=\"the release's rules it was played by\">Rules</abbr></th><th></th></tr>\n";
    // The rank is the index plus one: rows[0] is rank 1. Two games with equal gold get different
    // ranks here, in the order the caller gave them, so ties must be settled before this call.
    for (size_t i = 0; i < rows.size(); i++) {
      const RunRecord& r = rows[i];
      // The number goes into data-id, by which the script tells player rows from the header row,
      // and into the Watch address.
      std::string id = std::to_string(r.id);
      // The script compares the text of the "name" cell with the name kept in the browser,
      // ignoring case, so this cell must hold the name and nothing else; the "(you)" beside it is
      // added by the style sheet and is not part of that text. watchOpens is one value for the
      // table: either all its rows link to the replay or all show the opening time.
      html += "<tr data-id=\"" + id + "\"><td>" + std::to_string(i + 1) + "</td><td class=\"name\">" +
              playerLink(r.name) + "</td><td>" + std::to_string(r.gold) + "</td><td>" +
              playTime(r.frames) + "</td><td class=\"played-by\">rules " + std::to_string(r.rules) +
              "</td><td>" +
              (watchOpens.empty() ? "<a href=\"/play/?watch=" + id + "\">Watch</a>"
                                  : "<span class=\"sealed\">Watch opens " + openingTime(watchOpens) +
                                        "</span>") +
              "</td></tr>\n";
    }
    html += "</table>\n";
  }
  html += lateTable(late);
  html += "</main>\n";
  // The block is left out only on today's page with no days to list. A page of another day keeps
  // it even when the list is empty, because it holds the link back to today.
  if (!isToday || !days.empty()) {
    html += "<nav><h2>Days</h2>\n";
    if (!isToday) html += "<p><a href=\"/\">Today</a></p>\n";
    html += dayLinks(days, 0);
    // The days shown above are page 1 of the list that daysPage cuts the same way, so the next
    // ones are on page 2. With exactly BoardDaysShown days there is nothing further and no link.
    if (days.size() > BoardDaysShown) html += "<p><a href=\"/days?page=2\">Older days</a></p>\n";
    html += "</nav>\n";
  }
  // The script finds the form, its fields and the output by these ids and names, so a rename must
  // be made in both places. The pattern asks for a first and a last character that are not spaces
  // with up to 14 between them: 1 + 14 + 1 is 16, the same as maxlength. The part after the first
  // character is optional, which lets a name of one character pass.
  html += "<form id=\"upload\">\n<h2>Played on the handheld or the desktop?</h2>\n"
          "<p>Send the day's replay file (<code>daily-YYYY-MM-DD.qbr</code> in the game's "
          "<code>replays</code> folder).</p>\n"
          "<label>Name <input name=\"name\" maxlength=\"16\" required autocomplete=\"nickname\" "
          "pattern=\"[A-Za-z0-9._\\-]([A-Za-z0-9 ._\\-]{0,14}[A-Za-z0-9._\\-])?\"></label>\n"
          "<label>Key of a name held elsewhere (the link from your other device; leave empty "
          "otherwise) <input name=\"token\" autocomplete=\"off\"></label>\n"
          "<label>Replay <input name=\"file\" type=\"file\" accept=\".qbr\" required></label>\n"
          "<button>Send</button>\n<output id=\"answer\"></output>\n</form>\n";
  // Loaded last in the body: the script looks up the countdown, the table and the form as soon as
  // it runs, and they must exist by then.
  html += "<script src=\"/board-page.js\"></script>\n</body>\n</html>\n";
  return html;
}

// Takes the full list of days and cuts its own window from it, so the caller passes the list
// whole. Pages count from 1; a 0 must be kept out before the call, since page - 1 is unsigned and
// would wrap round to a huge number.
std::string daysPage(const std::vector<DayCount>& days, size_t page) {
  std::string html =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Quillbrine board: days</title>\n"
      "<link rel=\"icon\" href=\"data:,\">\n<link rel=\"stylesheet\" href=\"/board.css\">\n"
      "</head>\n<body>\n<h1>Days of the board</h1>\n<nav>\n<p><a href=\"/\">Today</a></p>\n";
  // Page 1 starts at index 0, page 2 at BoardDaysShown. A page past the end shows an empty list
  // and still has its "Newer days" link.
  html += dayLinks(days, (page - 1) * BoardDaysShown);
  // On page 1 the text of before is "0"; the test below keeps it off the page.
  std::string next = std::to_string(page + 1), before = std::to_string(page - 1);
  if (page > 1) html += "<p><a href=\"/days?page=" + before + "\">Newer days</a></p>\n";
  // page * BoardDaysShown is the number of days listed up to and including this page, so a link
  // follows only if at least one more remains.
  if (days.size() > page * BoardDaysShown)
    html += "<p><a href=\"/days?page=" + next + "\">Older days</a></p>\n";
  return html + "</nav>\n</body>\n</html>\n";
}

// Unlike daysPage, this gets rows already cut to the one page, with the number of pages beside
// them; ranks and streaks come worked out. The function just lays them out, so the figures at the
// top stay those of the whole player, whichever page of days is shown, as long as the caller
// passes them so.
std::string playerPage(const std::string& name, const std::string& today,
                       const std::vector<PlayerDay>& rows, size_t page, size_t pages,
                       int64_t bestRank, int64_t currentStreak, int64_t longestStreak) {
  // Gives "1 day" but "0 days" and "2 days".
  auto daysText = [](int64_t n) { return std::to_string(n) + (n == 1 ? " day" : " days"); };
  // A bestRank of 0 or below means the player has no ranked day and reads "none yet". The name is
  // escaped in both the title and the heading.
  std::string html =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Quillbrine: " + escape(name) + "'s voyages</title>\n"
      "<link rel=\"icon\" href=\"data:,\">\n<link rel=\"stylesheet\" href=\"/board.css\">\n"
      "</head>\n<body data-today=\"" + escape(today) + "\">\n<header>\n<h1>Quillbrine</h1>\n"
      "<p><a href=\"/\">Today's board</a> &middot; <a href=\"/days\">Days</a></p>\n</header>\n"
      "<main>\n<h2 class=\"player\">" + escape(name) + "</h2>\n<dl class=\"streaks\">\n"
      "<dt>Current streak</dt><dd id=\"current-streak\">" + daysText(currentStreak) + "</dd>\n"
      "<dt>Longest streak</dt><dd id=\"longest-streak\">" + daysText(longestStreak) + "</dd>\n"
      "<dt>Best rank</dt><dd id=\"best-rank\">" + (bestRank > 0 ? std::to_string(bestRank) : "none yet") +
      "</dd>\n</dl>\n<p class=\"rules\">A streak is a row of UTC days, each with a voyage sent while "
      "its day took runs (that day or the next); a voyage sent late is listed but counts for no "
      "streak or rank. The current streak holds while its next day can still be sent.</p>\n";
  // Reached for a player without voyages and also for a page number past the last one, hence words
  // that fit both.
  if (rows.empty()) {
    html += "<p id=\"empty\">No voyages to show.</p>\n";
  } else {
    html += "<table id=\"player\">\n<tr><th>Day</th><th>Rank</th><th>Gold</th>"
            "<th><abbr title=\"time played, minutes:seconds\">Time</abbr></th></tr>\n";
    // For a late voyage the rank and ranked fields are not read: the cell says "sent late", and
    // the row's class lets the style sheet set that second cell in italics. Otherwise a rank of 3
    // among 12 reads "3 of 12".
    for (const PlayerDay& d : rows) {
      html += "<tr data-id=\"" + std::to_string(d.id) + "\"" + (d.late ? " class=\"late\"" : "") +
              "><td><a href=\"/days/" + escape(d.day) + "\"><span class=\"day\">" + escape(d.day) +
              "</span></a></td><td>" +
              (d.late ? std::string("sent late")
                      : std::to_string(d.rank) + " of " + std::to_string(d.ranked)) +
              "</td><td>" + std::to_string(d.gold) + "</td><td>" + playTime(d.frames) + "</td></tr>\n";
    }
    html += "</table>\n";
  }
  // Built from pathSegment and not escape(), since it is an address; what comes out needs no
  // further escaping in the attribute.
  const std::string here = "/players/" + pathSegment(name) + "?page=";
  // The two tests are separate, so a middle page gets both links and a single page neither. With
  // pages at 0 and page at 1 neither shows.
  if (page > 1) html += "<p><a href=\"" + here + std::to_string(page - 1) + "\">Newer days</a></p>\n";
  if (page < pages) html += "<p><a href=\"" + here + std::to_string(page + 1) + "\">Older days</a></p>\n";
  return html + "</main>\n</body>\n</html>\n";
}

// A run's page: what a pasted link previews (its picture, its gold and place), and the run.
std::string runPage(const RunRecord& run, const RunPageFacts& facts) {
  // facts.base must end without a slash, as the path added to it begins with one. The full address
  // goes into the preview tags, which are read away from this site and cannot use a relative one.
  const std::string id = std::to_string(run.id), url = facts.base + "/runs/" + id;
  // title and description are kept as raw text and escaped where they are put into the page;
  // escaping here as well would do it twice.
  const std::string title = run.name + ": " + std::to_string(run.gold) + " gold on the daily voyage of " + run.day;
  // The place is given only when both numbers make sense together: rank 3 of 12 gives "3 of 12",
  // while rank 0, or rank 3 with 0 ranked, gives an empty text. That empty text is the sign,
  // further down, to leave the rank out of the description and of the list.
  std::string place = facts.rank > 0 && facts.ranked >= facts.rank
                          ? std::to_string(facts.rank) + " of " + std::to_string(facts.ranked)
                          : "";
  // Whole seconds again, but written out and without a leading zero: 125 seconds read "2 min 5 s"
  // here, where the tables show "2:05".
  const int64_t seconds = run.frames / BoardFramesPerSecond;
  const std::string played = std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  // One sentence for the preview, for example "Quillbrine daily 2026-12-16: 512 gold, ranked 3 of
  // 12, 2 min 5 s at sea." Without a place the middle part drops out together with its comma.
  const std::string description = "Quillbrine daily " + run.day + ": " + std::to_string(run.gold) +
                                  " gold" + (place.empty() ? "" : ", ranked " + place) + ", " +
                                  played + " at sea.";
  std::string html =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" + escape(title) + "</title>\n"
      "<meta property=\"og:type\" content=\"website\">\n"
      "<meta property=\"og:site_name\" content=\"Quillbrine\">\n"
      "<meta property=\"og:title\" content=\"" + escape(title) + "\">\n"
      "<meta property=\"og:description\" content=\"" + escape(description) + "\">\n"
      "<meta property=\"og:url\" content=\"" + escape(url) + "\">\n";
  // With a picture the preview asks for the large card and names the image by its full address;
  // without one it asks for the small card and names no image. The stated 320 by 240 is the size
  // the page itself shows the picture at, so change both together.
  if (facts.picture)
    html += "<meta property=\"og:image\" content=\"" + escape(facts.base + "/api/runs/" + id + "@2x.png") +
            "\">\n<meta property=\"og:image:width\" content=\"320\">\n"
            "<meta property=\"og:image:height\" content=\"240\">\n"
            "<meta property=\"og:image:alt\" content=\"The last picture of the voyage\">\n"
            "<meta name=\"twitter:card\" content=\"summary_large_image\">\n";
  else
    html += "<meta name=\"twitter:card\" content=\"summary\">\n";
  // This page loads no script and has no data-today attribute: all it shows is already in the
  // HTML.
  html += "<link rel=\"icon\" href=\"data:,\">\n<link rel=\"stylesheet\" href=\"/board.css\">\n"
          "</head>\n<body>\n<header>\n<h1>Quillbrine</h1>\n</header>\n<main class=\"run\">\n"
          "<h2><span class=\"name\">" + escape(run.name) + "</span> on the voyage of <a href=\"/days/" +
          escape(run.day) + "\">" + escape(run.day) + "</a></h2>\n";
  // A path from the site's root is enough here, since a browser resolves it against the page's own
  // address. Width and height are stated so the layout holds its place while the picture loads.
  if (facts.picture)
    html += "<p><img class=\"last-picture\" src=\"/api/runs/" + id + "@2x.png\" width=\"320\" "
            "height=\"240\" alt=\"The last picture of the voyage\"></p>\n";
  // Gold and time played are shown for each run; rank and rules appear only when there is
  // something to say, so no row stands with an empty value.
  html += "<dl>\n<dt>Gold</dt><dd id=\"gold\">" + std::to_string(run.gold) + "</dd>\n";
  if (!place.empty()) html += "<dt>Rank</dt><dd id=\"rank\">" + escape(place) + "</dd>\n";
  html += "<dt>Time played</dt><dd id=\"played\">" + played + "</dd>\n";
  if (!facts.rules.empty()) html += "<dt>Rules</dt><dd id=\"rules\">" + escape(facts.rules) + "</dd>\n";
  html += "</dl>\n<p><a class=\"play\" href=\"/play/?daily\">Play today's voyage</a></p>\n"
          "</main>\n</body>\n</html>\n";
  return html;
}

// A raw string: quotes and backslashes stand as they are, and the text ends at the first ")JS"
// followed by a quote. The script leans on boardPage's ids, classes and field names. In refusal()
// the order of tests matters: the narrower 429 and 503 cases come before the general ones, and
// several match words of the server's error text, so rewording an error there changes the message
// here. A typed key wins over a kept one, and a new one is made only if both lack; a made key is
// dropped on 400, 401 or 403.
const char* const BoardPageScript = R"JS(// The board's page: the countdown to the next day, the player's own row marked (the name the
// game's page under /play/ keeps in this browser), and the upload form: the replay's bytes go to
// /api/runs with the name's key when this browser holds one; a key the board makes for a new
// name is kept here and shown once, as a link that moves the name to another device.
(function () {
  var NameKey = "quillbrine-board-name";
  function tokenKey(name) { return "quillbrine-board-token:" + name.toLowerCase(); }
  function get(key) { try { return localStorage.getItem(key); } catch (e) { return null; } }
  function set(key, value) { try { localStorage.setItem(key, value); } catch (e) { /* kept nowhere */ } }
  function element(tag, text, className) {
    var e = document.createElement(tag);
    if (text) e.textContent = text;
    if (className) e.className = className;
    return e;
  }
  var today = document.body.getAttribute("data-today") || "";

  // ---- the next day (UTC) in hours, minutes and seconds ----
  var next = document.getElementById("next-day");
  function tick() {
    var now = new Date();
    var left = Math.max(0, Math.floor((Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate() + 1) - now) / 1000));
    var two = function (n) { return (n < 10 ? "0" : "") + n; };
    next.textContent = "The next voyage starts in " + Math.floor(left / 3600) + " h " +
                       two(Math.floor(left / 60) % 60) + " min " + two(left % 60) + " s.";
  }
  if (next) { tick(); setInterval(tick, 1000); }

  // ---- this browser's name, marked on the board ----
  var mine = (get(NameKey) || "").toLowerCase();
  Array.prototype.forEach.call(document.querySelectorAll("#board tr[data-id]"), function (row) {
    var cell = row.querySelector(".name");
    if (mine && cell && cell.textContent.toLowerCase() === mine) {
      row.className = "mine";
      row.setAttribute("aria-label", "your row");
    }
  });

  // ---- the upload form ----
  var form = document.getElementById("upload");
  var answer = document.getElementById("answer");
  if (!form) return;
  // The board's own rule for names, checked before anything is sent.
  function nameFault(name) {
    if (!name) return "Type a name first.";
    if (name.length > 16) return "A name has at most 16 characters.";
    if (!/^[A-Za-z0-9 ._\-]*$/.test(name)) return "A name may hold only letters A to Z, digits, spaces, '-', '_' and '.'.";
    if (name[0] === " " || name[name.length - 1] === " ") return "A name may not start or end with a space.";
    return "";
  }
  form.elements.name.addEventListener("input", function () {
    form.elements.name.setCustomValidity(nameFault(form.elements.name.value));
  });
  function ordinal(n) {
    var tens = n % 100, last = n % 10;
    return n + (tens > 10 && tens < 14 ? "th" : last === 1 ? "st" : last === 2 ? "nd" : last === 3 ? "rd" : "th");
  }
  // A refusal in a player's words; the board's own sentence only where none fits.
  function refusal(status, body, wait) {
    var said = (body && body.error) || "";
    var seconds = wait ? " in " + wait + (wait === "1" ? " second" : " seconds") : " later";
    if (status === 401 || (status === 403 && /token/.test(said)))
      return "This name is taken. If it is yours, open the link from your other device, or paste its key above.";
    if (status === 429 && /header/.test(said)) return "A game sent from here did not play back as recorded; send again" + seconds + ".";
    if (status === 429) return "Too many games sent from here; send again" + seconds + ".";
    if (status === 409) return "This game is on the board already" + (body && body.name ? ", under " + body.name : "") + ".";
    if (status === 413) return "This file is too large to be a replay.";
    if (status === 503) return "The board is busy; send again" + seconds + ".";
    if (status >= 500) return "The board could not store it; send again later.";
    if (/not a daily/.test(said)) return "Only the daily voyage goes on the board; this is an ordinary game.";
    var day = /this one is of (\d{4}-\d\d-\d\d)/.exec(said);
    if (day) return "The board takes voyages of the last 30 days (UTC); this one is of " + day[1] + ".";
    var coming = /of (\d{4}-\d\d-\d\d), a day still to come/.exec(said);
    if (coming) return "This voyage is of " + coming[1] + ", which has not begun yet (UTC): check the device's date.";
    if (/finished game/.test(said)) return "Only a finished game goes on the board: this replay stops before its game over.";
    if (/two hours/.test(said)) return "Games longer than two hours of play are not ranked.";
    if (/does not end as/.test(said)) return "Played again on the board, this game did not end as recorded, so it was not stored.";
    if (/usable replay/.test(said)) return "This file is not a replay the board can read.";
    if (/name must/.test(said)) return nameFault(form.elements.name.value) || "The board does not take this name.";
    return said || "The board refused it (" + status + ").";
  }
  // What a stored run means for the name: its best of the day, from the day's board.
  function stored(run) {
    if (run.late) return Promise.resolve(run.note || "Kept as a late run of " + run.day + ", not ranked.");
    return fetch("/api/days/" + run.day).then(function (r) { return r.json(); }).then(function (board) {
      var row = (board.runs || []).filter(function (r) { return r.name.toLowerCase() === run.name.toLowerCase(); })[0];
      var when = run.day === today ? "today" : "of " + run.day;
      if (!row) return "Stored: " + run.gold + " gold on " + run.day + ".";
      if (row.id !== run.id) return "Stored. Your best " + when + " stays " + row.gold + " gold, " + ordinal(row.rank) + ".";
      return "On the board: " + ordinal(row.rank) + " with " + row.gold + " gold on " + run.day + ".";
    }).catch(function () { return "Stored: " + run.gold + " gold on " + run.day + "."; });
  }
  // A key the board made, shown once: the link that moves the name, with a copy button.
  function showKey(name, token) {
    var link = location.origin + "/play/#name=" + encodeURIComponent(name) + "&key=" + token;
    var box = element("div", "", "key");
    box.appendChild(element("p", "The name " + name + " is yours now, on this browser. To send " +
                                 "under it from another device, open this link there; keep it secret, it holds the name:"));
    var shown = element("a", link, "link");
    shown.href = link;
    box.appendChild(shown);
    var copy = element("button", "Copy the link");
    copy.type = "button";
    var told = element("span");
    copy.addEventListener("click", function () {
      var done = function () { told.textContent = " Copied."; };
      if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(link).then(done, function () { told.textContent = " Select the link and copy it."; });
      } else told.textContent = " Select the link and copy it.";
    });
    box.appendChild(copy);
    box.appendChild(told);
    box.appendChild(element("p")).appendChild(seeBoard());
    answer.appendChild(box);
  }
  function seeBoard() {
    var see = element("a", "See the board");
    see.href = location.pathname;
    return see;
  }
  // The run's line to paste in a chat, with a button that copies it; false when there is none.
  function showShare(line) {
    if (!line) return false;
    var box = element("p", "", "share");
    box.appendChild(element("span", line, "share-line"));
    var copy = element("button", "Copy");
    copy.type = "button";
    var told = element("span");
    copy.addEventListener("click", function () {
      var failed = function () { told.textContent = " Select the line and copy it."; };
      if (navigator.clipboard && navigator.clipboard.writeText)
        navigator.clipboard.writeText(line).then(function () { told.textContent = " Copied."; }, failed);
      else failed();
    });
    box.appendChild(document.createTextNode(" "));
    box.appendChild(copy);
    box.appendChild(told);
    answer.appendChild(box);
    return true;
  }
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    var name = form.elements.name.value;
    var file = form.elements.file.files[0];
    var fault = nameFault(name);
    if (fault) { answer.textContent = fault; return; }
    if (!file) { answer.textContent = "Choose a .qbr file first."; return; }
    var typed = form.elements.token.value.trim();
    var fromLink = /[#&]key=([0-9a-fA-F]+)/.exec(typed);
    if (fromLink) typed = fromLink[1];
    if (typed && !/^[0-9a-fA-F]{32,128}$/.test(typed)) {
      answer.textContent = "That key is not one: paste the whole link from your other device.";
      return;
    }
    var token = typed || get(tokenKey(name));
    var headers = { "Content-Type": "application/octet-stream" };
    // A new name's key is made here and kept before its first send, so an answer lost on the
    // way cannot lose the name; it is dropped again if the name turns out to be another's.
    var made = "";
    if (!token) {
      var random = new Uint8Array(16);
      crypto.getRandomValues(random);
      token = made = Array.prototype.map.call(random, function (b) {
        return ("0" + b.toString(16)).slice(-2);
      }).join("");
      set(tokenKey(name), made);
    }
    headers.Authorization = "Bearer " + token;
    answer.textContent = "Sending...";
    file.arrayBuffer().then(function (bytes) {
      return fetch("/api/runs?name=" + encodeURIComponent(name),
                   { method: "POST", headers: headers, body: bytes });
    }).then(function (response) {
      return response.json().catch(function () { return {}; }).then(function (body) {
        return { status: response.status, body: body, wait: response.headers.get("Retry-After") };
      });
    }).then(function (reply) {
      if (reply.status === 201) {
        if (typed) set(tokenKey(name), typed);
        set(NameKey, reply.body.name);
        return stored(reply.body).then(function (text) {
          answer.textContent = text;
          var shared = showShare(reply.body.share);
          if (made) showKey(reply.body.name, made);
          else if (shared) answer.appendChild(element("p")).appendChild(seeBoard());
          else setTimeout(function () { location.reload(); }, 1500);
        });
      }
      if (made && (reply.status === 401 || reply.status === 403 || reply.status === 400)) {
        try { localStorage.removeItem(tokenKey(name)); } catch (e) { /* kept nowhere */ }
      }
      answer.textContent = refusal(reply.status, reply.body, reply.wait);
    }).catch(function () { answer.textContent = "Not sent: the board cannot be reached; try again later."; });
  });
})();
)JS";

// Also a raw string, ended by ")CSS" and a quote. Columns are aligned by position: gold and time
// are third and fourth in both the ranked table and the player's, so a column put before them
// moves the right alignment to the wrong cells. The "played-by" class must stay on the header cell
// and the row cells alike, or narrow screens would hide one without the other and shift the
// columns. The "mine" class is set by the script, not by the server.
const char* const BoardPageStyle = R"CSS(body { margin: 1.5em auto; max-width: 44em; padding: 0 1em;
       font: 16px/1.5 sans-serif; background: #0b1a2a; color: #dde; overflow-wrap: break-word; }
a { color: #9cf; }
h1 { margin: 0; font-size: 2em; }
.lead { font-size: 1.1em; }
.day { white-space: nowrap; }
a.play { display: inline-block; padding: 0.6em 1.2em; min-height: 44px; box-sizing: border-box;
         font-size: 1.3em; font-weight: bold; color: #fff; background: #2a6a3a;
         border: 2px solid #8e8; border-radius: 8px; text-decoration: none; }
.rules { color: #bbc; font-size: 0.95em; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 0.2em 0.5em; border-bottom: 1px solid #345; }
td:nth-child(3), td:nth-child(4), th:nth-child(3), th:nth-child(4) { text-align: right; }
td a { display: inline-block; padding: 0.6em 0; }
tr.mine { background: #233a22; }
tr.mine .name::after { content: " (you)"; color: #8e8; }
.sealed { font-size: 0.85em; overflow-wrap: anywhere; }
/* The rules column is for the curious: a phone keeps its width for the name and Watch. */
@media (max-width: 480px) { .played-by { display: none; } }
ul.days { padding-left: 1.2em; }
tr.late td:nth-child(2) { font-style: italic; }
dl.streaks { display: grid; grid-template-columns: auto 1fr; gap: 0.2em 1em; }
dl.streaks dd { margin: 0; font-weight: bold; }
ul.days li { margin: 0.3em 0; }
form { margin: 2em 0; display: flex; flex-wrap: wrap; gap: 0.6em; align-items: baseline;
       border-top: 1px solid #345; padding-top: 1em; }
form h2, form p, form label, output { width: 100%; margin: 0; }
input, button { font: inherit; min-height: 44px; box-sizing: border-box; max-width: 100%; }
input:not([type=file]) { width: 100%; }
.share-line { font-family: monospace; overflow-wrap: anywhere; }
.last-picture { max-width: 100%; height: auto; image-rendering: pixelated; }
button { padding: 0 1em; }
.key .link { display: block; word-break: break-all; margin: 0.5em 0; }
)CSS";
