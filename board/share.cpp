// share.cpp: the upload's share line, the run's page (/runs/ID, with Open Graph tags so a
// pasted link shows its picture), its last picture and its ghost track, both kept as the
// verifying runner wrote them. A hidden run has neither page, picture nor track.
#include "share.h"

#include <cctype>
#include <vector>

#include "http.h"
#include "page_cache.h"
#include "pages.h"
#include "routes.h"

namespace {

StoreStep step(const char* sql, std::vector<std::string> params) {
  StoreStep s;
  s.sql = sql;
  s.params = std::move(params);
  return s;
}

// The names ranked on a day (each name's best run sent in time, hidden runs left out).
int64_t rankedOn(const std::string& day) {
  std::vector<StoreStep> steps = {step(
      "SELECT COUNT(DISTINCT name_key) FROM runs WHERE day = $1 AND late = 0 AND hidden IS NULL",
      {day})};
  std::string fault;
  if (board.ops->steps(board.store, steps, fault) != StoreResult::Ok || steps[0].rows.empty())
    return 0;
  return std::stoll(steps[0].rows[0][0]);
}

// A Host header as an address may hold it: a name or a numeric address and a port.
bool plainHost(const std::string& host) {
  if (host.empty() || host.size() > 255) return false;
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' &&
        c != '[' && c != ']')
      return false;
  return true;
}

bool parseId(const std::string& text, int64_t& id) {
  if (text.empty() || text.size() > 18) return false;
  id = std::stoll(text);
  return true;
}

// "png ID" or "png2x ID": a run's picture, read on a reader thread (page_cache.h).
void buildPicture(const std::string& key, Response& res) {
  const bool twice = key.rfind("png2x ", 0) == 0;
  const std::string id = key.substr(twice ? 6 : 4);
  StoreStep s = step(twice ? "SELECT p.png2x FROM run_pictures p JOIN runs r ON r.id = p.run_id"
                             " WHERE p.run_id = $1 AND r.hidden IS NULL"
                           : "SELECT p.png FROM run_pictures p JOIN runs r ON r.id = p.run_id"
                             " WHERE p.run_id = $1 AND r.hidden IS NULL",
                     {id});
  s.bytesAnswer = true;
  std::vector<StoreStep> steps = {s};
  std::string fault;
  StoreResult r = board.ops->steps(board.store, steps, fault);
  if (r != StoreResult::Ok) {
    logLine("a run's picture cannot be read: " + fault);
    return boardFailure(res, 503, "The board's database cannot answer right now; try again later.",
                        BoardFullRetrySeconds);
  }
  if (steps[0].rows.empty()) return boardFailure(res, 404, "There is no such picture.", 0);
  res.set_content(steps[0].rows[0][0], "image/png");
  // Kept an hour by browsers and previews: a run hidden later is gone from them by then.
  res.set_header("Cache-Control", "public, max-age=3600");
}

void picture(const Request& req, Response& res, bool twice) {
  int64_t id;
  if (!parseId(req.matches[1], id)) return boardError(req, res, 404, "There is no such picture.", 0);
  pageAnswer(req, res, (twice ? "png2x " : "png ") + std::to_string(id), buildPicture,
             PageCost::Lookup);
}

}  // namespace

std::string ordinal(int64_t n) {
  const int64_t tens = n % 100, ones = n % 10;
  const char* suffix = tens >= 11 && tens <= 13 ? "th"
                       : ones == 1              ? "st"
                       : ones == 2              ? "nd"
                       : ones == 3              ? "rd"
                                                : "th";
  return std::to_string(n) + suffix;
}

std::string publicBase(const Request& req) {
  if (!board.config.publicUrl.empty()) return board.config.publicUrl;
  const std::string host = req.get_header_value("Host");
  // No address at all (an HTTP/1.0 client, or a Host that is none): the line holds the path.
  return plainHost(host) ? "http://" + host : "";
}

std::string shareLine(const Request& req, const RunRecord& run, int64_t rank) {
  std::string line = "Quillbrine daily " + run.day + ": " + std::to_string(run.gold) + " gold";
  const int64_t of = rank > 0 ? rankedOn(run.day) : 0;
  if (rank > 0 && of >= rank) line += ", " + ordinal(rank) + " of " + std::to_string(of);
  return line + " " + publicBase(req) + "/runs/" + std::to_string(run.id);
}

void keepPicture(int64_t id, const VerifyAnswer& answer) {
  if (answer.picture.empty() || answer.picture2x.empty()) return;
  // One parameter of bytes a statement: the 2x picture follows in an update of the same row.
  StoreStep s = step("INSERT INTO run_pictures (run_id, png, png2x) VALUES ($1, $2, $2)",
                     {std::to_string(id), answer.picture});
  s.bytesParam = 1;
  StoreStep twice = step("UPDATE run_pictures SET png2x = $2 WHERE run_id = $1",
                         {std::to_string(id), answer.picture2x});
  twice.bytesParam = 1;
  std::vector<StoreStep> steps = {s, twice};
  std::string fault;
  if (board.ops->steps(board.store, steps, fault) != StoreResult::Ok)
    logLine("run " + std::to_string(id) + " is stored without its picture: " + fault);
}

void keepTrack(int64_t id, const VerifyAnswer& answer) {
  if (answer.track.empty()) return;
  StoreStep s = step("INSERT INTO run_tracks (run_id, track) VALUES ($1, $2)",
                     {std::to_string(id), answer.track});
  s.bytesParam = 1;
  std::vector<StoreStep> steps = {s};
  std::string fault;
  if (board.ops->steps(board.store, steps, fault) != StoreResult::Ok)
    logLine("run " + std::to_string(id) + " is stored without its track: " + fault);
}

// "track ID": a run's ghost track, read on a reader thread (page_cache.h).
void buildTrack(const std::string& key, Response& res) {
  StoreStep s = step("SELECT t.track FROM run_tracks t JOIN runs r ON r.id = t.run_id"
                     " WHERE t.run_id = $1 AND r.hidden IS NULL",
                     {key.substr(6)});
  s.bytesAnswer = true;
  std::vector<StoreStep> steps = {s};
  std::string fault;
  if (board.ops->steps(board.store, steps, fault) != StoreResult::Ok) {
    logLine("a run's track cannot be read: " + fault);
    return boardFailure(res, 503, "The board's database cannot answer right now; try again later.",
                        BoardFullRetrySeconds);
  }
  if (steps[0].rows.empty()) return boardFailure(res, 404, "There is no such track.", 0);
  // Served while the day is sealed: a track shows where the ship went, never what was pressed.
  res.set_content(steps[0].rows[0][0], "application/octet-stream");
  // Kept an hour, as the picture: a run hidden later is gone from caches by then.
  res.set_header("Cache-Control", "public, max-age=3600");
}

void getRunTrack(const Request& req, Response& res) {
  int64_t id;
  if (!parseId(req.matches[1], id)) return boardError(req, res, 404, "There is no such track.", 0);
  pageAnswer(req, res, "track " + std::to_string(id), buildTrack, PageCost::Lookup);
}

std::string trackPath(int64_t id) {
  std::vector<StoreStep> steps = {
      step("SELECT COUNT(*) FROM run_tracks t JOIN runs r ON r.id = t.run_id"
           " WHERE t.run_id = $1 AND r.hidden IS NULL",
           {std::to_string(id)})};
  std::string fault;
  if (board.ops->steps(board.store, steps, fault) != StoreResult::Ok || steps[0].rows.empty() ||
      steps[0].rows[0][0] == "0")
    return "";
  return "/api/runs/" + std::to_string(id) + ".track";
}

// "runpage ID\nBASE": a run's page as players reach it at BASE, read on a reader thread.
void buildRunPage(const std::string& key, Response& res) {
  const size_t line = key.find('\n');
  const int64_t id = std::stoll(key.substr(8, line - 8));
  std::vector<StoreStep> steps = {step(
      "SELECT r.day, n.name, r.gold, r.frames,"
      " (SELECT 1 + COUNT(DISTINCT o.name_key) FROM runs o WHERE o.day = r.day AND"
      "  o.late = 0 AND o.name_key <> r.name_key AND o.hidden IS NULL AND (o.gold > r.gold OR"
      "  (o.gold = r.gold AND o.id < r.id))),"
      " (SELECT COUNT(DISTINCT p.name_key) FROM runs p WHERE p.day = r.day AND p.late = 0"
      "  AND p.hidden IS NULL),"
      " (SELECT COUNT(*) FROM run_pictures q WHERE q.run_id = r.id), r.late, r.rules"
      " FROM runs r JOIN names n ON n.name_key = r.name_key WHERE r.id = $1 AND r.hidden IS NULL",
      {std::to_string(id)})};
  std::string fault;
  StoreResult r = board.ops->steps(board.store, steps, fault);
  if (r != StoreResult::Ok) {
    logLine("a run's page cannot be read: " + fault);
    return boardFailure(res, 503, "The board's database cannot answer right now; try again later.",
                        BoardFullRetrySeconds);
  }
  if (steps[0].rows.empty()) return boardFailure(res, 404, "There is no such run.", 0);
  const auto& row = steps[0].rows[0];
  RunRecord run;
  run.id = id;
  run.day = row[0];
  run.name = row[1];
  run.gold = std::stoll(row[2]);
  run.frames = std::stoll(row[3]);
  RunPageFacts facts;
  // A late run has no place on its day's board.
  facts.rank = row[7] == "0" ? std::stoll(row[4]) : 0;
  facts.ranked = std::stoll(row[5]);
  facts.picture = row[6] != "0";
  facts.base = key.substr(line + 1);
  facts.rules = row[8];
  res.set_content(runPage(run, facts), "text/html; charset=utf-8");
}

void getRunPage(const Request& req, Response& res) {
  int64_t id;
  if (!parseId(req.matches[1], id)) return boardError(req, res, 404, "There is no such run.", 0);
  // Kept by the address players used (one unless the board has no --public-url).
  pageAnswer(req, res, "runpage " + std::to_string(id) + "\n" + publicBase(req), buildRunPage,
             PageCost::Lookup);
}

void getRunPicture(const Request& req, Response& res) { picture(req, res, false); }

void getRunPicture2x(const Request& req, Response& res) { picture(req, res, true); }
