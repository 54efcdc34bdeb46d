// routes.cpp: the board's routes, one row each (method, path, limits, handler), and the
// handlers: an upload, once the guard (guard.cpp) let it in, is checked cheaply first (name,
// token, header, copies), then replayed by a worker, then stored.
#include "routes.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "game/daily.h"
#include "game/replay.h"
#include "db_health.h"
#include "guard.h"
#include "keeper.h"
#include "names.h"
#include "page_cache.h"
#include "pages.h"
#include "players.h"
#include "platform/input.h"
#include "share.h"

Board board;

static std::string boardMetrics();

namespace {

// The policies: the board's own pages allow only their own files; the game's page has inline
// scripts and compiles WebAssembly.
constexpr const char* BoardPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";
constexpr const char* GamePolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' blob:; "
    "worker-src 'self' blob:; connect-src 'self' data: blob:; object-src 'none'; "
    "base-uri 'none'; frame-ancestors 'none'";

// No page of the board asks for a device; the game only for full screen and its pads.
constexpr const char* BoardPermissions =
    "camera=(), microphone=(), geolocation=(), usb=(), payment=(), fullscreen=(), gamepad=()";
constexpr const char* GamePermissions =
    "camera=(), microphone=(), geolocation=(), usb=(), payment=(), fullscreen=(self), gamepad=(self)";

void securityHeaders(const Request& req, Response& res) {
  if (res.has_header("X-Content-Type-Options")) return;
  bool game = req.path.rfind("/play/", 0) == 0;
  res.set_header("Content-Security-Policy", game ? GamePolicy : BoardPolicy);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cross-Origin-Opener-Policy", "same-origin");
  res.set_header("Permissions-Policy", game ? GamePermissions : BoardPermissions);
  std::string type = res.get_header_value("Content-Type");
  if (type.rfind("text/html", 0) == 0 && type.find("charset") == std::string::npos)
    res.set_header("Content-Type", "text/html; charset=utf-8");
}

// Every answer's JSON keeps its members in the order they are set.
using Json = nlohmann::ordered_json;

// One line of JSON. Text that is not UTF-8 (a runner's message) becomes U+FFFD, and <, > and &
// are escaped, so the answer stays safe even if a page ever puts it inside a script; outside
// strings JSON has none of them.
std::string jsonText(const Json& value) {
  const std::string dumped = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(dumped.size() + 1);
  for (char c : dumped) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out += c;
  }
  return out + "\n";
}

void sendText(Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "application/json; charset=utf-8");
  res.set_header("Cache-Control", "no-store");
}

void json(Response& res, int status, const Json& body) { sendText(res, status, jsonText(body)); }

void error(Response& res, int status, const std::string& sentence, int retryAfter = 0) {
  json(res, status, Json{{"error", sentence}});
  if (retryAfter > 0) res.set_header("Retry-After", std::to_string(retryAfter));
}

// A store call that failed: a full disk or a database that is away is worth trying again
// later, anything else is ours.
void storeError(Response& res, StoreResult result, const std::string& fault) {
  if (result == StoreResult::Full) {
    error(res, 503, "The board's storage is full; nothing was stored, try again later.",
          BoardFullRetrySeconds);
  } else if (result == StoreResult::Unavailable) {
    logLine("the database is away: " + fault);
    error(res, 503, "The board's database cannot take it right now; try again later.",
          BoardFullRetrySeconds);
  } else {
    logLine("the database failed: " + fault);
    error(res, 500, "The board's database failed; nothing was stored.");
  }
}

// The day before a real day, by the game's own calendar (game/daily.h).
DayNumber dayBefore(DayNumber day) {
  if (day % 100 > 1) return day - 1;
  DayNumber month = day / 100 % 100, year = day / 10000;
  if (month == 1) return (year - 1) * 10000 + 1231;
  DayNumber last = (year * 100 + month - 1) * 100 + 31;
  while (!realDay(last)) last--;
  return last;
}

std::string today() {
  return board.config.today.empty() ? dayText(todayUtc()) : board.config.today;
}

std::string yesterday() { return dayText(dayBefore(parseDay(today().c_str()))); }

DayNumber dayAfter(DayNumber day) {
  if (realDay(day + 1)) return day + 1;
  DayNumber month = day / 100 % 100, year = day / 10000;
  return month == 12 ? (year + 1) * 10000 + 101 : (year * 100 + month + 1) * 100 + 1;
}

// A day takes runs today and tomorrow (UTC), so its runs' buttons stay sealed until the day
// after that begins: before then a downloaded leader's run would be a copy or a head start.
DayNumber unsealedOn(const std::string& day) { return dayAfter(dayAfter(parseDay(day.c_str()))); }

bool sealed(const RunRecord& run) { return parseDay(today().c_str()) < unsealedOn(run.day); }

// The moment a run's bytes are served: midnight UTC opening unsealedOn, as ISO 8601 text.
std::string sealedUntil(const RunRecord& run) { return dayText(unsealedOn(run.day)) + "T00:00:00Z"; }

Json runJson(const RunRecord& r, int64_t rank, const std::string& token) {
  Json out = {{"id", r.id}, {"day", r.day}, {"name", r.name}, {"gold", r.gold}, {"frames", r.frames},
              {"rules", r.rules}};
  if (rank > 0) out["rank"] = rank;
  if (!token.empty()) out["token"] = token;
  return out;
}

std::string whenText(int64_t when) {
  time_t t = static_cast<time_t>(when);
  struct tm tm;
  gmtime_r(&t, &tm);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The list of every day is the dearest read (a year of runs takes about 100 ms): the pages
// built in one round of the page cache's rebuilds (and after one of our own writes) share one.
StoreResult daysNow(std::vector<DayCount>& days, std::string& fault) {
  static std::mutex mutex;
  static uint64_t round = ~uint64_t(0);
  static std::vector<DayCount> kept;
  const uint64_t now = pageRound();
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (round == now) {
      days = kept;
      return StoreResult::Ok;
    }
  }
  StoreResult r = board.ops->days(board.store, days, fault);
  if (r == StoreResult::Ok) {
    std::lock_guard<std::mutex> lock(mutex);
    kept = days;
    round = now;
  }
  return r;
}

// A run stored here shows at once on its day's pages and the lists of days; a run stored by
// another server once the page cache sees the database change.
void forgetDay(const std::string& day, int64_t id) {
  pageForget("day " + day);
  pageForget("page " + day);
  pageForget("days");
  pageForget("run " + std::to_string(id));
  pageForget("bytes " + std::to_string(id));
}

// A player's answers are kept as a day's are, under "player", its key and the page (JSON) or
// "player page", its key and the page (HTML); a run stored here forgets them at once.
std::string playerCacheKey(bool html, const std::string& key, size_t page) {
  return std::string(html ? "player page\n" : "player\n") + key + "\n" + std::to_string(page);
}

void forgetPlayer(const std::string& key) {
  pageForget("player\n" + key + "\n");
  pageForget("player page\n" + key + "\n");
}

// ---- handlers ----

// The one check of a game's length, in frames (a game ending at frame F is F + 1 frames).
bool longerThanAllowed(int64_t frames) { return frames > static_cast<int64_t>(BoardFramesMost); }

std::string longerThanAllowedText() {
  return "The replay is longer than " +
         std::to_string(BoardFramesMost / BoardFramesPerSecond / 3600) + " hours of play.";
}

// "Bearer TOKEN", the scheme's name in any case (HTTP's rule); false for any other scheme.
bool bearerToken(const std::string& auth, std::string& token) {
  static const char scheme[] = "bearer ";
  if (auth.size() < sizeof scheme - 1) return false;
  for (size_t i = 0; i < sizeof scheme - 1; i++)
    if (std::tolower(static_cast<unsigned char>(auth[i])) != scheme[i]) return false;
  token = auth.substr(sizeof scheme - 1);
  return true;
}

// A run of rules no runner here plays, in a player's words: another release's game, not a
// forgery, so it is refused before play and no wait follows.
std::string otherRules(uint32_t rules) {
  return "This run was recorded by another release of the game (rules " + std::to_string(rules) +
         "); this board plays rules " + verifyRulesText() + ". Update your game and play again.";
}

// Why a run of this day is not taken, or "" when it is: today's and yesterday's are ranked,
// a closed day's up to BoardLateDaysMost days back is kept as late.
std::string dayRefused(const std::string& day) {
  const DayNumber asked = parseDay(day.c_str()), now = parseDay(today().c_str());
  DayNumber oldest = now;
  for (int i = 0; i < BoardLateDaysMost; i++) oldest = dayBefore(oldest);
  if (!asked || asked < oldest)
    return "The board takes daily voyages of the last " + std::to_string(BoardLateDaysMost) +
           " days (UTC) only; this one is of " + day + ".";
  if (asked > now)
    return "This voyage is of " + day + ", a day still to come (UTC); the board takes none after "
           "today.";
  return "";
}

// A day that takes no more runs in time: a run of it is kept as late.
bool closedDay(const std::string& day) { return parseDay(day.c_str()) < parseDay(yesterday().c_str()); }

// What a late run's 201 says, in a player's words.
std::string lateNote(const std::string& day) {
  return "Sent after " + day + " closed, so it is kept as a late run: listed beneath that day's "
         "board, not ranked.";
}

// A run of the same bytes or the same play is on the board already: 409 naming it, so a sender
// whose answer was lost on the way learns that its run is stored, under which name.
void alreadyStored(Response& res, const RunRecord& stored, const std::string& sentence) {
  json(res, 409, Json{{"error", sentence}, {"id", stored.id}, {"name", stored.name}});
}

bool chosenTokenIsUsable(const std::string& token) {
  if (token.size() < BoardTokenHexLeast || token.size() > BoardTokenHexMost) return false;
  for (char c : token)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return !tokenIsTrivial(token);
}

// The play a file holds: its day and its button changes from the game's start to its end,
// written as the game reads them (only the buttons the screens read, platform/input.h; a
// change that leaves those as they were dropped), so the version text, the seed, the starting
// best, the picture hash and any press of a button no screen reads do not make another.
std::string playDigest(const std::string& day, const Replay& replay) {
  std::string text = day;
  uint16_t held = 0;
  // What is held as the game starts is its first change (a daily file starts there).
  for (const ButtonChange& change : replay.changes)
    if (change.frame <= replay.gameStart) held = change.buttons & ButtonsRead;
  if (held) text += " 0:" + std::to_string(held);
  for (const ButtonChange& change : replay.changes) {
    if (change.frame <= replay.gameStart || change.frame > replay.gameEnd) continue;
    const uint16_t buttons = change.buttons & ButtonsRead;
    if (buttons == held) continue;
    held = buttons;
    text += " " + std::to_string(change.frame - replay.gameStart) + ":" + std::to_string(buttons);
  }
  return sha256Hex(text);
}

void postRun(const Request& req, const std::string& body, Response& res) {
  // A database that is being checked or does not answer takes nothing: said at once, before
  // the upload waits for a deadline (a checking one is waited for a moment).
  DatabaseState state = databaseState(BoardCheckWaitMs);
  if (state == DatabaseState::Checking)
    return error(res, 503, "The board is checking its database; send it again shortly.",
                 BoardBusyRetrySeconds);
  if (state == DatabaseState::Away)
    return error(res, 503, "The board's database does not answer; try again later.",
                 BoardBusyRetrySeconds);
  // The cheap checks first: the same bytes again (before any name check, so a lost answer can
  // be asked again), the name, its token, the header, the same play again.
  const std::vector<uint8_t> bytes(body.begin(), body.end());
  RunRecord run, stored;
  std::string fault;
  run.digest = sha256Hex(bytes.data(), bytes.size());
  StoreResult seen = board.ops->findRun(board.store, false, run.digest, stored, fault);
  if (seen == StoreResult::Ok) return alreadyStored(res, stored, "This replay is on the board already.");
  if (seen != StoreResult::NotFound) return storeError(res, seen, fault);
  std::string name = req.get_param_value("name");
  if (!nameIsUsable(name))
    return error(res, 400, "The name must be 1 to " + std::to_string(BoardNameMost) +
                               " letters, digits, spaces, '-', '_' or '.', not starting or ending "
                               "with a space.");
  std::string key = nameKey(name), held, heldName, stoppedWhy;
  if (nameHeld(board.ops, board.store, key, stoppedWhy))
    return error(res, 403, "This name can send no more runs: the board's keeper has stopped it.");
  StoreResult known = board.ops->nameToken(board.store, key, held, heldName, fault);
  if (known != StoreResult::Ok && known != StoreResult::NotFound)
    return storeError(res, known, fault);
  const std::string auth = req.get_header_value("Authorization");
  std::string sent;
  const bool bearer = bearerToken(auth, sent);
  if (known == StoreResult::Ok) {
    if (!bearer) {
      res.set_header("WWW-Authenticate", "Bearer");
      return error(res, 401, "This name is held; send its token as 'Authorization: Bearer TOKEN'.");
    }
    if (!sameDigest(sha256Hex(sent), held))
      return error(res, 403, "This token does not hold this name.");
    name = heldName;  // the name as it was claimed, whatever its case here
  } else if (!auth.empty() && (!bearer || !chosenTokenIsUsable(sent))) {
    return error(res, 400, "A token of your own must be sent as 'Authorization: Bearer TOKEN' "
                           "with " + std::to_string(BoardTokenHexLeast) + " to " +
                               std::to_string(BoardTokenHexMost) + " random hex digits.");
  }
  run.name = name;
  Replay header;
  if (!decodeReplay(bytes, header, fault)) return error(res, 400, "Not a usable replay: " + fault + ".");
  // Checked once, from the header, before it is played: the runner refuses a daily file whose
  // game is not exactly its frames 0 to gameEnd, so the played length is this one.
  if (longerThanAllowed(int64_t(header.gameEnd) + 1)) return error(res, 422, longerThanAllowedText());
  // What the header claims is refused before any play; what only its play shows, after.
  if (header.daily && !dayRefused(dayText(header.daily)).empty())
    return error(res, 422, dayRefused(dayText(header.daily)));
  uint32_t rules = header.rules;
  const std::string* verifier = verifierFor(rules);
  if (!verifier) return error(res, 422, otherRules(rules));
  GuardAnswer before;
  if (guardRefusedBefore(run.digest, before)) return error(res, before.status, before.sentence);
  if (header.daily) {
    seen = board.ops->findRun(board.store, true, playDigest(dayText(header.daily), header), stored,
                              fault);
    if (seen == StoreResult::Ok)
      return alreadyStored(res, stored, "This game is on the board already: a copy of a stored run.");
    if (seen != StoreResult::NotFound) return storeError(res, seen, fault);
  }

  // The replay is played again by a worker: its place in the queue was taken as its body came
  // in (guard.h), so this waits for a worker and never refuses.
  guardEnter();
  const auto played = std::chrono::steady_clock::now();
  VerifyAnswer answer = verifyReplay(*verifier, board.scratchRoot, bytes, board.limits);
  guardLeave();
  const double playedSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - played).count();
  // Every refusal once played holds its address back and is remembered (guard.h).
  auto refusedOncePlayed = [&](int status, const std::string& sentence) {
    guardRefusedAfterPlay(req.clientKey, playedSeconds, run.digest, {status, sentence, 0});
    error(res, status, sentence);
  };
  switch (answer.outcome) {
    case VerifyOutcome::Verified: break;
    case VerifyOutcome::Differs:
      return refusedOncePlayed(422, "Played again, the replay does not end as its header says.");
    case VerifyOutcome::BadFile:
      return refusedOncePlayed(400, "Not a usable replay" +
                                        (answer.message.empty() ? "" : ": " + answer.message) + ".");
    case VerifyOutcome::TooSlow:
      return error(res, 503, "The board could not replay it now; try again later.",
                   BoardBusyRetrySeconds);
    case VerifyOutcome::OtherRules:  // a runner that is not the one its --rules said
      logLine("a runner refused the rules it said it plays: " + answer.message);
      return error(res, 422, otherRules(rules));
    case VerifyOutcome::NoSpace:
      return error(res, 503, "The board's storage is full; nothing was stored, try again later.",
                   BoardFullRetrySeconds);
    case VerifyOutcome::Broken:
      logLine("a verification failed: " + answer.message);
      return error(res, 500, "The replay could not be checked.");
  }
  if (!answer.daily) return refusedOncePlayed(422, "This is not a daily voyage.");
  if (!dayRefused(answer.day).empty()) return refusedOncePlayed(422, dayRefused(answer.day));
  if (!answer.gameOver)
    return refusedOncePlayed(422, "Only a finished game is ranked: this replay does not end at "
                                  "its game over.");

  run.day = answer.day;
  run.gold = answer.gold;
  run.frames = answer.frames;
  run.hash = answer.hash;
  run.version = answer.version;
  run.rules = rules;
  run.play = playDigest(answer.day, header);
  run.late = closedDay(answer.day);
  std::string token, tokenHash;
  if (known == StoreResult::NotFound) {
    if (!auth.empty()) {
      tokenHash = sha256Hex(sent);  // the client's own: only its hash is kept
    } else {
      if (!newToken(token)) return error(res, 500, "The board has no randomness for a token.");
      tokenHash = sha256Hex(token);
    }
  }
  StoreResult added = board.ops->addRun(board.store, run, key, tokenHash, bytes, fault);
  if (added == StoreResult::Duplicate) {
    // Sent twice at once, or copied meanwhile: the one stored is named.
    if (board.ops->findRun(board.store, false, run.digest, stored, fault) == StoreResult::Ok)
      return alreadyStored(res, stored, "This replay is on the board already.");
    if (board.ops->findRun(board.store, true, run.play, stored, fault) == StoreResult::Ok)
      return alreadyStored(res, stored, "This game is on the board already: a copy of a stored run.");
    return error(res, 409, "This replay is on the board already.");
  }
  if (added == StoreResult::NameTaken) {
    res.set_header("WWW-Authenticate", "Bearer");
    return error(res, 401, "This name was just taken; send its token or choose another.");
  }
  if (added != StoreResult::Ok) return storeError(res, added, fault);
  keepPicture(run.id, answer);
  keepTrack(run.id, answer);
  forgetDay(run.day, run.id);
  forgetPlayer(key);
  databaseRunAdded();
  int64_t rank = 0;
  if (!run.late && board.ops->rank(board.store, run, key, rank, fault) != StoreResult::Ok) rank = 0;
  Json out = runJson(run, rank, token);
  if (run.late) {
    out["late"] = true;
    out["note"] = lateNote(run.day);
  }
  out["share"] = shareLine(req, run, rank);
  json(res, 201, out);
  res.set_header("Location", "/api/runs/" + std::to_string(run.id));
}

// A day's late runs, beneath its board: no rank.
Json lateJson(const std::vector<RunRecord>& late) {
  Json out = Json::array();
  for (const RunRecord& run : late)
    out.push_back({{"name", run.name}, {"gold", run.gold}, {"frames", run.frames}, {"id", run.id},
                   {"when", whenText(run.received)}, {"rules", run.rules}});
  return out;
}

// ---- the pages the database answers: each a key of the page cache (page_cache.h) and the
// build that makes it from the key, off the polling threads ----

// "day YYYY-MM-DD": a day's board as JSON.
void buildDay(const std::string& key, Response& res) {
  const std::string day = key.substr(4);
  std::vector<RunRecord> rows, late;
  std::string fault;
  StoreResult r = board.ops->day(board.store, day, BoardTopRows, rows, fault);
  if (r == StoreResult::Ok) r = board.ops->lateRuns(board.store, day, BoardTopRows, late, fault);
  if (r != StoreResult::Ok) return storeError(res, r, fault);
  Json runs = Json::array();
  for (size_t i = 0; i < rows.size(); i++) {
    const RunRecord& run = rows[i];
    runs.push_back({{"rank", i + 1}, {"name", run.name}, {"gold", run.gold}, {"frames", run.frames},
                    {"id", run.id}, {"when", whenText(run.received)}, {"rules", run.rules}});
  }
  const std::string leader = rows.empty() ? "" : trackPath(rows[0].id);
  sendText(res, 200, jsonText({{"day", day}, {"runs", std::move(runs)}, {"late", lateJson(late)},
                               {"leaderTrack", leader.empty() ? Json(nullptr) : Json(leader)}}));
}

void getDay(const Request& req, Response& res) {
  std::string day = req.matches[1];
  if (!parseDay(day.c_str())) return error(res, 404, "There is no such day.");
  pageAnswer(req, res, "day " + day, buildDay);
}

// "days": every day with runs, as JSON.
void buildDays(const std::string&, Response& res) {
  std::vector<DayCount> days;
  std::string fault;
  StoreResult r = daysNow(days, fault);
  if (r != StoreResult::Ok) return storeError(res, r, fault);
  Json list = Json::array();
  for (const DayCount& d : days)
    list.push_back({{"day", d.day}, {"runs", d.runs}, {"players", d.players}});
  json(res, 200, Json{{"days", std::move(list)}});
}

void getDays(const Request& req, Response& res) { pageAnswer(req, res, "days", buildDays, PageCost::Dear); }

bool parseId(const std::string& text, int64_t& id) {
  if (text.empty() || text.size() > 18) return false;
  id = std::stoll(text);
  return true;
}

// A hidden run answers as if it never was: 404, its record kept for the keeper alone.
bool hiddenRun(int64_t id) { return runHidden(board.ops, board.store, id); }

// "run ID": a run's record as JSON.
void buildRun(const std::string& key, Response& res) {
  int64_t id = std::stoll(key.substr(4));
  RunRecord run;
  std::string fault;
  StoreResult r = board.ops->run(board.store, id, run, fault);
  if (r == StoreResult::NotFound || hiddenRun(id)) return error(res, 404, "There is no such run.");
  if (r != StoreResult::Ok) return storeError(res, r, fault);
  Json out = runJson(run, 0, "");
  out["hash"] = run.hash;
  out["version"] = run.version;
  out["when"] = whenText(run.received);
  out["sha256"] = run.digest;
  out["sealed"] = sealed(run);
  out["sealedUntil"] = sealedUntil(run);
  if (run.late) out["late"] = true;
  json(res, 200, out);
}

void getRun(const Request& req, Response& res) {
  int64_t id;
  if (!parseId(req.matches[1], id)) return error(res, 404, "There is no such run.");
  pageAnswer(req, res, "run " + std::to_string(id), buildRun, PageCost::Lookup);
}

// "bytes ID": a run's replay, once its day has closed.
void buildRunBytes(const std::string& key, Response& res) {
  int64_t id = std::stoll(key.substr(6));
  std::vector<uint8_t> bytes;
  std::string fault;
  // The record first: a run of a day still open is refused here, whatever link led here.
  RunRecord run;
  StoreResult r = board.ops->run(board.store, id, run, fault);
  if (r == StoreResult::NotFound || hiddenRun(id)) return error(res, 404, "There is no such run.");
  if (r != StoreResult::Ok) return storeError(res, r, fault);
  if (sealed(run))
    return json(res, 403, Json{{"error", "This run's replay is sealed until its day closes, at " +
                                             sealedUntil(run) + "."},
                               {"sealedUntil", sealedUntil(run)}});
  r = board.ops->runBytes(board.store, id, bytes, fault);
  if (r == StoreResult::NotFound) return error(res, 404, "There is no such run.");
  if (r != StoreResult::Ok) return storeError(res, r, fault);
  res.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
  res.set_header("Content-Disposition",
                 "attachment; filename=\"run-" + std::to_string(id) + ".qbr\"");
}

void getRunBytes(const Request& req, Response& res) {
  int64_t id;
  if (!parseId(req.matches[1], id)) return error(res, 404, "There is no such run.");
  pageAnswer(req, res, "bytes " + std::to_string(id), buildRunBytes, PageCost::Lookup);
}

// "page YYYY-MM-DD": a day's page, with the list of days beside its board.
void buildDayPage(const std::string& key, Response& res) {
  const std::string day = key.substr(5);
  std::vector<RunRecord> rows, late;
  std::vector<DayCount> days;
  std::string fault;
  StoreResult r = board.ops->day(board.store, day, BoardTopRows, rows, fault);
  if (r == StoreResult::Ok) r = board.ops->lateRuns(board.store, day, BoardTopRows, late, fault);
  if (r == StoreResult::Ok) r = daysNow(days, fault);
  if (r != StoreResult::Ok) return storeError(res, r, fault);
  RunRecord ofDay;
  ofDay.day = day;
  res.set_content(boardPage(day, today(), rows, late, days, sealed(ofDay) ? sealedUntil(ofDay) : ""),
                  "text/html; charset=utf-8");
}

void getToday(const Request& req, Response& res) {
  pageAnswer(req, res, "page " + today(), buildDayPage);
}

void getDayPage(const Request& req, Response& res) {
  std::string day = req.matches[1];
  if (!parseDay(day.c_str())) return error(res, 404, "There is no such day.");
  pageAnswer(req, res, "page " + day, buildDayPage);
}

// "dayspage N": the list of days, BoardDaysShown to a page.
void buildDaysPage(const std::string& key, Response& res) {
  size_t page = std::stoul(key.substr(9));
  std::vector<DayCount> days;
  std::string fault;
  StoreResult r = daysNow(days, fault);
  if (r != StoreResult::Ok) return storeError(res, r, fault);
  if (page > 1 && (page - 1) * BoardDaysShown >= days.size())
    return error(res, 404, "There is no such page.");
  res.set_content(daysPage(days, page), "text/html; charset=utf-8");
}

void getDaysPage(const Request& req, Response& res) {
  std::string asked = req.get_param_value("page");
  size_t page = 1;
  if (!asked.empty()) {
    if (asked.size() > 6 || asked.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(asked) < 1)
      return error(res, 404, "There is no such page.");
    page = std::stoul(asked);
  }
  pageAnswer(req, res, "dayspage " + std::to_string(page), buildDaysPage, PageCost::Dear);
}

// ---- a player's page ----

// ?page=N, 1 when absent; false for anything but a whole number from 1.
bool pageAsked(const Request& req, size_t& page) {
  const std::string asked = req.get_param_value("page");
  page = 1;
  if (asked.empty()) return true;
  if (asked.size() > 6 || asked.find_first_not_of("0123456789") != std::string::npos) return false;
  page = std::stoul(asked);
  return page >= 1;
}

// What both of a player's answers show: its days (one page of them), streaks and best rank.
struct PlayerView {
  std::string name;  // as it was claimed
  std::vector<PlayerDay> rows;  // the page's
  size_t page = 1, pages = 1;
  PlayerStreaks streaks;
  int64_t bestRank = 0;  // 0 while it has no run sent in time
};

// Reads the player of a kept page's key ("player...\nKEY\nPAGE"); false once an answer was
// sent (404, a store's error).
bool readPlayer(const std::string& cacheKey, PlayerView& view, Response& res) {
  const size_t from = cacheKey.find('\n') + 1, to = cacheKey.rfind('\n');
  const std::string key = cacheKey.substr(from, to - from);
  view.page = std::stoul(cacheKey.substr(to + 1));
  std::string held, fault;
  StoreResult r = board.ops->nameToken(board.store, key, held, view.name, fault);
  std::vector<PlayerDay> all;
  if (r == StoreResult::Ok) r = board.ops->player(board.store, key, all, fault);
  if (r != StoreResult::Ok) {
    if (r == StoreResult::NotFound) error(res, 404, "There is no player of that name.");
    else storeError(res, r, fault);
    return false;
  }
  // The names ranked each day: the list of days counts them (shared by a round's pages).
  std::vector<DayCount> days;
  r = daysNow(days, fault);
  if (r != StoreResult::Ok) {
    storeError(res, r, fault);
    return false;
  }
  std::unordered_map<std::string, int64_t> ranked;
  for (const DayCount& d : days) ranked[d.day] = d.players;
  for (PlayerDay& d : all) d.ranked = ranked[d.day];
  std::vector<DayNumber> inTime;
  for (const PlayerDay& d : all) {
    if (d.late) continue;  // a late run counts for no streak and no rank
    inTime.push_back(parseDay(d.day.c_str()));
    if (view.bestRank == 0 || d.rank < view.bestRank) view.bestRank = d.rank;
  }
  view.streaks = playerStreaks(inTime, parseDay(today().c_str()));
  view.pages = std::max<size_t>(1, (all.size() + BoardPlayerRowsShown - 1) / BoardPlayerRowsShown);
  if (view.page > view.pages) {
    error(res, 404, "There is no such page.");
    return false;
  }
  const size_t first = (view.page - 1) * BoardPlayerRowsShown;
  view.rows.assign(all.begin() + std::min(first, all.size()),
                   all.begin() + std::min(first + BoardPlayerRowsShown, all.size()));
  return true;
}

void buildPlayer(const std::string& cacheKey, Response& res) {
  PlayerView view;
  if (!readPlayer(cacheKey, view, res)) return;
  Json days = Json::array();
  for (const PlayerDay& d : view.rows) {
    Json row = {{"day", d.day}};
    if (d.late) row["late"] = true;
    else row.update(Json{{"rank", d.rank}, {"ranked", d.ranked}});
    row.update(Json{{"gold", d.gold}, {"frames", d.frames}, {"id", d.id}});
    days.push_back(std::move(row));
  }
  sendText(res, 200, jsonText({{"name", view.name},
                               {"currentStreak", view.streaks.current},
                               {"longestStreak", view.streaks.longest},
                               {"bestRank", view.bestRank > 0 ? Json(view.bestRank) : Json(nullptr)},
                               {"page", view.page},
                               {"pages", view.pages},
                               {"days", std::move(days)}}));
}

void buildPlayerPage(const std::string& cacheKey, Response& res) {
  PlayerView view;
  if (!readPlayer(cacheKey, view, res)) return;
  res.set_content(playerPage(view.name, today(), view.rows, view.page, view.pages, view.bestRank,
                             view.streaks.current, view.streaks.longest),
                  "text/html; charset=utf-8");
}

// A player's page or its JSON: the name and the page asked checked here, the rest built from
// the kept page's key.
void playerAnswer(const Request& req, Response& res, bool html) {
  size_t page = 1;
  if (!nameIsUsable(req.matches[1])) return error(res, 404, "There is no player of that name.");
  if (!pageAsked(req, page)) return error(res, 404, "There is no such page.");
  pageAnswer(req, res, playerCacheKey(html, nameKey(req.matches[1]), page),
             html ? buildPlayerPage : buildPlayer);
}

void getPlayer(const Request& req, Response& res) { playerAnswer(req, res, false); }

void getPlayerPage(const Request& req, Response& res) { playerAnswer(req, res, true); }

void getScript(const Request&, Response& res) {
  res.set_content(BoardPageScript, "text/javascript; charset=utf-8");
}

void getStyle(const Request&, Response& res) {
  res.set_content(BoardPageStyle, "text/css; charset=utf-8");
}

void getPlayFolder(const Request&, Response& res) { res.set_redirect("/play/"); }

// 200 while the database answers a lookup by key (db_health.h asks it, not this request);
// 503 while it does not, is damaged, or (SQLite) its whole file is still being checked.
void getHealth(const Request&, Response& res) {
  DatabaseState state = databaseState();
  if (state == DatabaseState::Answers) return json(res, 200, Json{{"ok", true}});
  if (state == DatabaseState::Checking)
    json(res, 503, Json{{"ok", false}, {"checking", true}});
  else
    json(res, 503, Json{{"ok", false}});
  res.set_header("Retry-After", std::to_string(BoardBusyRetrySeconds));
}

// The metrics' one answer, here and on the metrics listener (boardMetricsListener).
void metricsAnswer(Response& res) {
  res.set_content(boardMetrics(), "text/plain; version=0.0.4; charset=utf-8");
  res.set_header("Cache-Control", "no-store");
}

// For the operator's own Prometheus only: a loopback peer that no proxy speaks for.
void getMetrics(const Request& req, Response& res) {
  if (!req.loopbackPeer || req.has_header("X-Forwarded-For") || req.has_header("Forwarded"))
    return error(res, 404, "There is nothing here.");
  metricsAnswer(res);
}

// The game's files: a name inside --web, never a dot-file or a step up.
void getPlayFile(const Request& req, Response& res) {
  static const char* const types[][2] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".webmanifest", "application/manifest+json"},
      {".png", "image/png"}, {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},
      {".gz", "application/gzip"}, {".txt", "text/plain; charset=utf-8"},
      {".qbr", "application/octet-stream"}, {".data", "application/octet-stream"}};
  std::string name = req.matches[1];
  if (name.empty() || name.back() == '/') name += "index.html";
  std::string part;
  for (size_t at = 0; at <= name.size();) {
    size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    part = name.substr(at, end - at);
    if (part.empty() || part[0] == '.') return error(res, 404, "There is nothing here.");
    at = end + 1;
  }
  if (board.config.web.empty()) return error(res, 404, "There is nothing here.");
  std::string type = "application/octet-stream";
  for (const auto& row : types) {
    size_t n = strlen(row[0]);
    if (name.size() > n && name.compare(name.size() - n, n, row[0]) == 0) type = row[1];
  }
  res.file = board.config.web + "/" + name;
  res.set_header("Content-Type", type);
}

// A browser asks before another site's page sends an upload: the guard decides, and the
// headers of its answer are the guard's too (guardSiteHeaders, on every answer).
void preflight(const Request& req, Response& res) {
  GuardAnswer answer = guardPreflight(req);
  if (answer.status) return error(res, answer.status, answer.sentence, answer.retryAfter);
  res.status = 204;
  res.set_header("Cache-Control", "no-store");
}

// ---- the table: every route the board answers ----

struct Route {
  const char* method;
  const char* path;  // a regular expression of the whole path
  bool upload;       // let in by the guard (guard.h) and played by an upload thread
  size_t bodyMost;   // bytes of body it takes
  void (*handler)(const Request&, Response&);
  // Routes with a body read it themselves, as bytes.
  void (*bodyHandler)(const Request&, const std::string& body, Response&) = nullptr;
};

const Route routes[] = {
    {"GET", R"(/api/days/([0-9]{4}-[0-9]{2}-[0-9]{2}))", false, 0, getDay},
    {"GET", "/api/days", false, 0, getDays},
    {"GET", R"(/api/runs/([0-9]{1,18}))", false, 0, getRun},
    {"GET", R"(/api/runs/([0-9]{1,18})\.qbr)", false, 0, getRunBytes},
    {"GET", R"(/api/runs/([0-9]{1,18})\.png)", false, 0, getRunPicture},
    {"GET", R"(/api/runs/([0-9]{1,18})@2x\.png)", false, 0, getRunPicture2x},
    {"GET", R"(/api/runs/([0-9]{1,18})\.track)", false, 0, getRunTrack},
    {"GET", R"(/runs/([0-9]{1,18}))", false, 0, getRunPage},
    {"POST", "/api/runs", true, BoardBodyMost, nullptr, postRun},
    // Asked before another site's page reads or sends; only paths the API has, so an unknown one
    // is still 404, not 405.
    {"OPTIONS", R"(/api/(days(/[0-9]{4}-[0-9]{2}-[0-9]{2})?|runs(/[0-9]{1,18}(\.[a-z]{3,5})?)?|players/[^/]{1,64}))",
     false, 0, preflight},
    {"GET", "/", false, 0, getToday},
    {"GET", R"(/days/([0-9]{4}-[0-9]{2}-[0-9]{2}))", false, 0, getDayPage},
    {"GET", "/days", false, 0, getDaysPage},
    {"GET", "/api/players/([^/]{1,64})", false, 0, getPlayer},
    {"GET", "/players/([^/]{1,64})", false, 0, getPlayerPage},
    {"GET", "/board-page.js", false, 0, getScript},
    {"GET", "/board.css", false, 0, getStyle},
    {"GET", "/play", false, 0, getPlayFolder},
    {"GET", "/play/(.*)", false, 0, getPlayFile},
    {"GET", "/healthz", false, 0, getHealth},
    {"GET", "/metrics", false, 0, getMetrics},
};

}  // namespace

std::vector<HttpRoute> boardRoutes() {
  std::vector<HttpRoute> out;
  for (const Route& route : routes) {
    HttpRoute r;
    r.name = route.path;
    r.method = route.method;
    r.path = std::regex(route.path, std::regex::ECMAScript | std::regex::optimize);
    r.upload = route.upload;
    r.bodyMost = route.bodyMost;
    if (route.bodyHandler) {
      auto handler = route.bodyHandler;
      r.run = [handler](const Request& req, Response& res) { handler(req, req.body, res); };
    } else {
      r.run = route.handler;
    }
    out.push_back(std::move(r));
  }
  return out;
}

void boardHeaders(const Request& req, Response& res) {
  securityHeaders(req, res);
  guardSiteHeaders(req, res);
}

std::string boardToday() { return today(); }

void boardError(const Request& req, Response& res, int status, const std::string& sentence,
                int retryAfter) {
  securityHeaders(req, res);
  if (!sentence.empty()) return error(res, status, sentence, retryAfter);
  error(res, status,
        status == 404   ? "There is nothing here."
        : status == 413 ? "The body is over the board's limit of " + std::to_string(BoardBodyMost / (1024 * 1024)) + " MiB."
        : status == 405 ? "This path does not take that method."
                        : "The request cannot be answered.",
        retryAfter);
}

void boardFailure(Response& res, int status, const std::string& sentence, int retryAfter) {
  error(res, status, sentence, retryAfter);
}

void boardMetricsListener(const Request& req, Response& res) {
  if ((req.method == "GET" || req.method == "HEAD") && req.path == "/metrics")
    return metricsAnswer(res);
  res.status = 404;
  res.set_content("There is nothing here.\n", "text/plain; charset=utf-8");
  res.set_header("Cache-Control", "no-store");
}

// The metrics in Prometheus' text format.
static std::string boardMetrics() {
  // Counting a year of runs reads an index: db_health.cpp counts them every few seconds.
  const int64_t stored = databaseRunsStored();
  std::string out = "# TYPE quillbrine_board_requests_total counter\n" + httpRequestCounts();
  out += "# TYPE quillbrine_board_uploads_in_hand gauge\nquillbrine_board_uploads_in_hand " +
         std::to_string(httpUploadsInHand()) + "\n";
  out += "# TYPE quillbrine_board_reads_in_hand gauge\nquillbrine_board_reads_in_hand " +
         std::to_string(httpReadsInHand()) + "\n";
  if (stored >= 0)
    out += "# TYPE quillbrine_board_runs_stored gauge\nquillbrine_board_runs_stored " +
           std::to_string(stored) + "\n";
  out += verifyMetrics();
  return out;
}
