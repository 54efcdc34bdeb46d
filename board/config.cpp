// config.cpp: the board's options, one row each (name, value, default, bounds, help), read by
// the command line's parsing, --help and docs/board.md's tables (--help-markdown); and the
// fixed limits of config.h, described for the same two.
#include "config.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <thread>

#include "client_address.h"
#include "game/daily.h"

namespace {

// Turns the command line into a filled BoardConfig and prints the same options as help text or
// Markdown. One table drives all of it: a row points at the field it sets, so parsing, defaults
// and both printouts follow from adding a row. configParse lays down the table's defaults, reads
// the arguments over them, then fills in what depends on the machine or on another option, and
// last checks the values that plain text parsing let through. The fixed limits are only described
// here, as text built from their constants.
enum OptionKind { OptionText, OptionNumber, OptionCidrs, OptionOrigins, OptionFlag, OptionTexts };
// The group places a row under its heading in the printouts, and for a flag it also steers
// parsing: a GroupKeep flag lets the rest of the line be read, while another flag ends the parse
// at once.
enum OptionGroup { GroupServe, GroupTest, GroupKeep };

// Exactly one of the four member pointers is set in a row and the others are null. Defaults are
// laid down by looking at the pointers, but a typed value is stored by looking at kind, so the two
// must agree; the builder functions below see to that.
struct BoardOption {
  const char* name;   // as typed, "--listen"
  const char* value;  // what follows it, "ADDR:PORT"; "" for a flag
  OptionKind kind;
  OptionGroup group;
  std::string BoardConfig::*text;
  int BoardConfig::*number;
  std::vector<std::string> BoardConfig::*list;
  bool BoardConfig::*flag;
  const char* textDefault;
  int numberDefault;
  // Both ends are allowed values. They are checked on typed numbers only, not on numberDefault,
  // which may lie outside them.
  int least, most;    // bounds of a number
  const char* shown;  // the default as --help and the docs name it; null: the value itself
  const char* help;
};

BoardOption text(const char* name, const char* value, std::string BoardConfig::*field,
                 const char* byDefault, const char* shown, const char* help,
                 OptionGroup group = GroupServe) {
  // The values go in by position, so a field added to or moved within BoardOption has to be
  // matched in each of these builders.
  return {name, value, OptionText, group, field, nullptr, nullptr, nullptr, byDefault, 0, 0, 0, shown, help};
}

BoardOption number(const char* name, const char* value, int BoardConfig::*field, int byDefault,
                   int least, int most, const char* shown, const char* help,
                   OptionGroup group = GroupServe) {
  // A default below least works as a mark for "not given", since no typed value can equal it:
  // --workers uses 0 under a least of 1, --queue uses -1 under a least of 0.
  return {name, value, OptionNumber, group, nullptr, field, nullptr, nullptr, "", byDefault, least, most, shown, help};
}

BoardOption cidrs(const char* name, const char* value, std::vector<std::string> BoardConfig::*field,
                  const char* help) {
  return {name, value, OptionCidrs, GroupServe, nullptr, nullptr, field, nullptr, "", 0, 0, 0, "none", help};
}

// An option that may be given several times, each value kept in order.
BoardOption texts(const char* name, const char* value, std::vector<std::string> BoardConfig::*field,
                  const char* shown, const char* help, OptionGroup group = GroupServe) {
  // Differs from the two comma-list kinds in how it takes a value: it is stored unsplit and
  // unchecked, and a repeated option adds to the list instead of replacing it.
  return {name, value, OptionTexts, group, nullptr, nullptr, field, nullptr, "", 0, 0, 0, shown, help};
}

BoardOption origins(const char* name, const char* value, std::vector<std::string> BoardConfig::*field,
                    const char* help) {
  return {name, value, OptionOrigins, GroupServe, nullptr, nullptr, field, nullptr, "", 0, 0, 0, "none", help};
}

BoardOption flag(const char* name, bool BoardConfig::*field, const char* help,
                 OptionGroup group = GroupServe) {
  return {name, "", OptionFlag, group, nullptr, nullptr, nullptr, field, "", 0, 0, 0, "", help};
}

// A sanitized runner reserves terabytes of address space: no memory limit in those builds.
#ifdef __SANITIZE_ADDRESS__
constexpr int VerifyMemoryDefault = 0;
#else
// The --verify-memory row spells this number out in its shown text, so changing it here means
// changing that text too.
constexpr int VerifyMemoryDefault = 1024;
#endif

// Within a group, rows are printed in the order they stand here. Help texts are written as
// Markdown with backticks, which configHelp strips. A shown text is needed where the stored
// default would mislead, as with the -1 of --queue, shown as "twice the workers"; null prints the
// stored default itself.
const BoardOption options[] = {
    text("--listen", "ADDR:PORT", &BoardConfig::listen, "127.0.0.1:8080", nullptr,
         "where to listen; port 0 picks a free one (printed on stdout)"),
    text("--database", "sqlite:PATH|postgresql://...", &BoardConfig::database,
         "sqlite:board.sqlite", nullptr, "where runs are kept"),
    text("--web", "DIR", &BoardConfig::web, "", "the build's own browser build (`dist/web`), when there is one",
         "the game's files, served under `/play/`"),
    number("--workers", "N", &BoardConfig::workers, 0, 1, 256, "the number of cores",
           "verifications at once"),
    number("--queue", "N", &BoardConfig::queue, -1, 0, 10000, "twice the workers",
           "uploads that may wait for a worker, counted from their heads (a body is read only "
           "into a place); past it, `503` at the head"),
    number("--body-memory", "MiB", &BoardConfig::bodyMemoryMiB, 32, 1, 1 << 20, nullptr,
           "uploads' bodies held in memory at once (each counted by its `Content-Length` from "
           "its head); past it, `503` with `Retry-After` before any of the body is read"),
    number("--answer-memory", "MiB", &BoardConfig::answerMemoryMiB, 64, 1, 1 << 20, nullptr,
           "answers being sent, held in memory at once (those over 64 KiB are counted); past it, "
           "`503` with `Retry-After`"),
    number("--uploads-per-minute", "N", &BoardConfig::uploadsPerMinute, 12, 0, 1000000, nullptr,
           "the upload rate of one address (a token bucket)"),
    number("--upload-burst", "N", &BoardConfig::uploadBurst, 6, 1, 1000000, nullptr,
           "uploads one address may send at once after a rest"),
    number("--page-builds-per-second", "N", &BoardConfig::pageBuildsPerSecond, 20, 0, 1000000,
           nullptr, "dear reads of one address a second (a list of days, a page not kept yet; 0: "
           "none); past it and its burst, `429`"),
    number("--database-seconds", "S", &BoardConfig::databaseSeconds, 3, 1, 600, nullptr,
           "PostgreSQL's deadline to connect, for one statement and one lock wait; past it, "
           "`503`"),
    cidrs("--trust-proxy", "CIDR[,CIDR...]", &BoardConfig::trustProxies,
          "proxies whose `X-Forwarded-For` names the client (see the rate)"),
    origins("--allow-origin", "ORIGIN[,ORIGIN...]", &BoardConfig::allowOrigins,
            "other sites (`https://portal.example`) whose pages may read the API and send "
            "uploads; never `*`"),
    text("--access-log", "FILE|-", &BoardConfig::accessLog, "", "none",
         "one line per request, appended to FILE or written to stdout"),
    text("--metrics-listen", "ADDR:PORT", &BoardConfig::metricsListen, "", "none",
         "a second listener answering only `GET /metrics`, to any peer (port 0 picks one; the "
         "banner's second line names it)"),
    text("--backup", "FILE", &BoardConfig::backup, "", "none",
         "write a consistent copy of the SQLite `--database` to FILE and stop"),
    text("--public-url", "URL", &BoardConfig::publicUrl, "", "`http://` and the request's `Host`",
         "the board's address as players reach it (`https://board.example`), for share lines "
         "and link previews; needed behind a proxy"),
    flag("--version", &BoardConfig::showVersion, "print the version and stop"),
    flag("--help", &BoardConfig::showHelp, "print the options and limits and stop"),
    flag("--help-markdown", &BoardConfig::showMarkdown,
         "print the options and limits as docs/board.md's tables and stop"),
    texts("--verifier", "PATH", &BoardConfig::verifiers, "the build's own `quillbrine-headless`",
          "a runner that verifies; given again for each earlier release's runner kept beside it "
          "(each is asked its `--rules` at start and plays the files of its rules)", GroupTest),
    text("--today", "YYYY-MM-DD", &BoardConfig::today, "", "the UTC date",
         "the board's \"today\" (tests with committed replays)", GroupTest),
    text("--scratch", "DIR", &BoardConfig::scratch, "", "`$TMPDIR` or `/tmp`",
         "where replays are played (a folder of its own inside)", GroupTest),
    number("--verify-cpu", "S", &BoardConfig::verifyCpuSeconds, 90, 1, 86400, nullptr,
           "CPU seconds of one verification", GroupTest),
    number("--verify-wall", "S", &BoardConfig::verifyWallSeconds, 120, 1, 86400, nullptr,
           "wall seconds before a verification is killed", GroupTest),
    number("--verify-memory", "MiB", &BoardConfig::verifyMemoryMiB, VerifyMemoryDefault, 0, 1 << 20,
           "1024 (none in sanitizer builds)", "address space of one verification (0: none)", GroupTest),
    text("--hide", "RUN", &BoardConfig::hide, "", "none",
         "take the run out of every ranking and count (it keeps its record); needs `--why`",
         GroupKeep),
    text("--unhide", "RUN", &BoardConfig::unhide, "", "none", "let a hidden run stand again",
         GroupKeep),
    text("--hold-name", "NAME", &BoardConfig::holdName, "", "none",
         "the name sends no more runs (`403`); its runs stay unless hidden; needs `--why`",
         GroupKeep),
    text("--release-name", "NAME", &BoardConfig::releaseName, "", "none",
         "the held name may send again", GroupKeep),
    text("--why", "TEXT", &BoardConfig::why, "", "none",
         "the reason kept with the action (and printed in the log)", GroupKeep),
    flag("--list-hidden", &BoardConfig::listHidden,
         "print the hidden runs and held names, with their reasons and times", GroupKeep),
};

std::string shownDefault(const BoardOption& o) {
  if (o.shown) return o.shown;
  return o.kind == OptionNumber ? std::to_string(o.numberDefault) : std::string("`") + o.textDefault + "`";
}

// 4000 as "4,000".
std::string grouped(long long n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); i++) {
    // A comma goes in where the digits still to come are a multiple of three, but not in front of
    // the first: 1048576 gets one at i = 1 (six left) and one at i = 4 (three left), giving
    // 1,048,576.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// An empty past means there is nothing to tell beyond the limit: --help then drops its "past it"
// part, and the Markdown table leaves the cell blank.
struct Limit {
  std::string what, value, past;
};

// The fixed limits as docs/board.md and --help describe them, every number from config.h.
std::vector<Limit> limits() {
  // Whole-number division, here and in the other KiB, MiB and hour figures below: a constant that
  // is not an exact multiple of the unit would be shown rounded down.
  const std::string head = std::to_string(BoardHeadBytesMost / 1024) + " KiB";
  const std::string body = std::to_string(BoardBodyMost / (1024 * 1024)) + " MiB";
  // Rows are printed in this order by both printouts. The texts carry Markdown backticks like the
  // options' help. For a game's length, the end frame is one less than the frame count because
  // frames are numbered from 0.
  return {
      {"a request's whole head",
       std::to_string(BoardHeadSeconds) + " s from the connection (or from the last answer on a kept-alive one)",
       "the connection is closed"},
      {"a request's whole body", std::to_string(BoardBodySeconds) + " s from the end of its head",
       "the connection is closed"},
      {"a request's head", head, "`431` (or `414` for the path), and closed"},
      {"a body", body, "`413` from its declared `Content-Length`, before any of it is read"},
      {"sending one answer", std::to_string(BoardAnswerSeconds) + " s", "the connection is closed"},
      {"an idle kept-alive connection", std::to_string(BoardIdleSeconds) + " s", "closed"},
      {"connections of one address (an IPv6 address by its /64)",
       std::to_string(BoardConnectionsPerAddress) + " (not counted for `--trust-proxy` peers)",
       "new ones are refused at once"},
      {"connections of one IPv4 /24 or IPv6 /48",
       std::to_string(BoardConnectionsPerNetwork) + " (not counted for `--trust-proxy` peers)",
       "new ones are refused at once"},
      {"connections in all", grouped(BoardConnectionsMost), "new ones are refused at once"},
      {"connections under pressure", "from " + grouped(BoardConnectionsPressed) +
           " open, a head has " + std::to_string(BoardHeadPressedSeconds) + " s",
       "each new connection cuts the oldest one still sending its head"},
      {"an upload's place", "a worker or a place in `--queue`, taken once its head is in",
       "`503` with `Retry-After` before any of its body is read"},
      {"connections of the metrics listener", std::to_string(BoardMetricsConnectionsMost),
       "new ones are refused at once"},
      {"the listen backlog", grouped(BoardListenBacklog), ""},
      {"a game",
       std::to_string(BoardFramesMost / BoardFramesPerSecond / 3600) + " hours of play: end frame " +
           grouped(BoardFramesMost - 1) + " (" + grouped(BoardFramesMost) + " frames)",
       "`422`, from the header, before it is played, and again from the play"},
      {"a name", "1 to " + std::to_string(BoardNameMost) + " characters", "`400`"},
      {"a token a client chooses",
       std::to_string(BoardTokenHexLeast) + " to " + std::to_string(BoardTokenHexMost) + " hex digits",
       "`400`"},
      {"a token the board makes", std::to_string(BoardNewTokenBytes * 8) + " random bits", ""},
      {"a day's board", std::to_string(BoardTopRows) + " rows", ""},
      {"days listed on a page", std::to_string(BoardDaysShown), "the next page"},
      {"a run's day", "today or yesterday (UTC), ranked; a closed day up to " +
                          std::to_string(BoardLateDaysMost) + " days back, kept as late",
       "`422` (and for a day to come), from the header, before it is played"},
      {"days listed on a player's page", std::to_string(BoardPlayerRowsShown), "the next page"},
      {"pages kept in memory (every GET the database answers)",
       grouped(BoardPageBytesMost / (1024 * 1024)) + " MiB; each forgotten " +
           std::to_string(BoardPageKeepSeconds) + " s after it was last asked",
       "the least recently asked are forgotten"},
      {"a kept page's age", "rebuilt within " + std::to_string(BoardPageRefreshMs) +
           " ms of a change to the database, at least once a second while it keeps changing", ""},
      {"dear reads one address may make at once after a rest", std::to_string(BoardPageBuildBurst),
       "then `--page-builds-per-second`"},
      {"threads building pages not kept yet", std::to_string(BoardReaderThreads), ""},
      {"reads waiting for those threads", std::to_string(BoardReadsWaitingMost),
       "`503` with `Retry-After`"},
      {"the database's answer to the health check",
       "asked every " + grouped(BoardHealthPingMs) + " ms; away after " +
           grouped(BoardHealthStaleMs) + " ms without one",
       "`/healthz` and uploads `503`"},
      {"an upload waiting for the SQLite file's check at start", grouped(BoardCheckWaitMs) + " ms",
       "`503` with `Retry-After`"},
      {"a read or upload needing a database counted away",
       "it is asked again at once and waited for " + grouped(BoardAwayWaitMs) + " ms (an upload " +
           grouped(BoardCheckWaitMs) + " ms), unless an ask has hung " +
           grouped(BoardAskHangingMs) + " ms already",
       "`503` with `Retry-After`"},
      {"the metrics' count of runs kept", std::to_string(BoardRunsCountSeconds) + " s", ""},
      {"addresses this server's rate and forgers' waits remember", grouped(BoardRateAddressesMost),
       "the full buckets and ended waits are forgotten"},
      {"the shared rate's full buckets removed", "every " + std::to_string(BoardRateSweepSeconds) + " s", ""},
      {"the wait after a file refused once played (forged, unfinished, another day, not daily)",
       std::to_string(BoardForgedWaitTimes) + " times its play's seconds, at least " +
           std::to_string(BoardForgedWaitLeast) + " s",
       "`429` with `Retry-After`"},
      {"files refused once played, remembered by SHA-256",
       grouped(BoardRefusedFilesMost) + ", each for " + grouped(BoardRefusedFileSeconds) + " s",
       "sent again: the same refusal, not played"},
      {"`Retry-After` of a `429` while the address's upload is checked",
       std::to_string(BoardInHandRetrySeconds) + " s", ""},
      {"`Retry-After` of a `503`",
       std::to_string(BoardBusyRetrySeconds) + " s when busy, " + std::to_string(BoardFullRetrySeconds) +
           " s when the storage is full or the database away",
       ""},
      {"`Retry-After` at a rate of 0 a minute", grouped(BoardRateNeverSeconds) + " s", ""},
      {"a verification's CPU",
       std::to_string(BoardVerifyStartCpuSeconds) + " s, and 1 s for each " +
           grouped(BoardVerifyFramesPerCpuSecond) + " frames its header claims, at most `--verify-cpu`",
       "`503`"},
      {"a verification's answer read", std::to_string(BoardVerifierOutputMost / 1024) + " KiB", "the rest is dropped"},
      {"a run's last picture kept (PNG, each size)",
       std::to_string(BoardPictureBytesMost / 1024) + " KiB", "the run is stored without it"},
      {"a run's ghost track kept", std::to_string(BoardTrackBytesMost / 1024) + " KiB",
       "the run is stored without it"},
      {"a file a verification writes", std::to_string(BoardVerifierFileMost / (1024 * 1024)) + " MiB", "`503`"},
      {"a runner's answer to `--rules` at start", std::to_string(BoardRulesAskSeconds) + " s",
       "the board does not start"},
      {"uploads in hand at a stop signal", "answered within " + std::to_string(BoardStopSeconds) + " s, sent within " + std::to_string(BoardStopSendMs) + " ms more", "closed"},
      {"threads reading and answering connections", std::to_string(BoardPollingThreads), ""},
      {"a path in an access-log line", std::to_string(BoardLogPathMost) + " characters", "cut, with `...`"},
      {"a SQLite write waiting for another's lock", grouped(BoardSqliteBusyMs) + " ms", ""},
  };
}

// Markdown's table cells: a '|' of a value would end the cell.
std::string cell(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

// --help's text: what the docs' tables hold, without their markdown marks.
std::string plain(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '`') out += c;
  return out;
}

bool isFolder(const std::string& path) {
  // stat follows symbolic links, so a link to a folder counts as one; a path that is missing or
  // cannot be reached gives false.
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Takes the whole text or nothing, with both bounds included; out is written only on success, so a
// refused value leaves the default in place.
bool readNumber(const char* text, int least, int most, int& out) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // The first test refuses an empty text, which strtol would read as 0, and the second refuses
  // anything left after the digits, as in "12x". A number too big for long comes back clamped to
  // the end of its range and fails the bounds.
  if (!*text || *end || value < least || value > most) return false;
  out = static_cast<int>(value);
  return true;
}

// One origin as a browser sends it: http or https, a host (a name, an IPv4 address or an IPv6
// one in brackets) and a port, nothing after. Kept in lower case without its scheme's own port,
// so it compares with Origin as sent. False with what is wrong.
bool originValid(std::string text, std::string& out, std::string& wrong) {
  // Lowering comes first, so the scheme and host tests below need to know only lower-case letters.
  // The unsigned char parameter matters: tolower has no defined result for a negative char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
  // The star would fail the scheme test anyway; it is caught here so that the message can say why
  // it is refused.
  if (text == "*") {
    wrong = "'*' would let every site's pages send as their visitors; name each origin";
    return false;
  }
  size_t scheme = text.find("://");
  std::string name = scheme == std::string::npos ? "" : text.substr(0, scheme);
  if (name != "http" && name != "https") {
    wrong = "an origin starts with http:// or https://";
    return false;
  }
  // scheme is a real position here: without "://" the name stayed empty and the function has
  // already returned, so adding 3 cannot start from npos.
  std::string rest = text.substr(scheme + 3), host = rest, port;
  // An IPv6 host holds colons itself, so it is cut at its closing bracket and not at the first
  // colon. The first character outside hex digits, colons and dots has to be that bracket, and
  // close < 3 turns down "[]" and "[:]", while "[::]" has close = 3 and passes.
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    if (close == std::string::npos || close < 3 ||
        rest.find_first_not_of("0123456789abcdef:.", 1) != close) {
      wrong = "an IPv6 host goes in brackets";
      return false;
    }
    host = rest.substr(0, close + 1);
    rest = rest.substr(close + 1);
    // Only a port may follow the bracket. Clearing host sends "[::1]/x" to the shared message
    // below.
    if (!rest.empty() && rest[0] != ':') host.clear();
    port = rest.empty() ? "" : rest.substr(1);
  } else {
    size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    port = colon == std::string::npos ? "" : rest.substr(colon + 1);
    if (host.empty() || host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") != std::string::npos ||
        host.front() == '.' || host.front() == '-' || host.back() == '.')
      host.clear();
  }
  if (host.empty()) {
    wrong = "an origin is scheme://host[:port], with no path, query or user";
    return false;
  }
  bool hasPort = text.back() == ':' || !port.empty();
  int number = 0;
  if (hasPort && (port.size() > 5 || !readNumber(port.c_str(), 1, 65535, number))) {
    wrong = "a port is a number from 1 to 65535";
    return false;
  }
  bool ownPort = (name == "http" && number == 80) || (name == "https" && number == 443);
  out = name + "://" + host + (hasPort && !ownPort ? ":" + std::to_string(number) : "");
  return true;
}

// Blanks around commas are not trimmed and empty entries are not skipped: "a,,b", a trailing comma
// or an empty list hands originValid a text it refuses. On failure out holds the entries before
// the bad one.
bool originsValid(const std::string& list, std::vector<std::string>& out, std::string& wrong) {
  out.clear();
  size_t at = 0;
  for (;;) {
    size_t comma = list.find(',', at);
    std::string one = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at), kept;
    if (!originValid(one, kept, wrong)) {
      // Names the entry as it was typed, not its lowered form, so it can be found in a long list.
      wrong = "'" + one + "': " + wrong;
      return false;
    }
    out.push_back(kept);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

}  // namespace

// Works in three steps that must keep their order: defaults from the table, then the arguments,
// then the derived defaults and the checks that need the final values. On false, fault holds the
// message and c is only partly filled.
bool configParse(int argc, char** argv, BoardConfig& c, std::string& fault) {
  c = BoardConfig();
  for (const BoardOption& o : options) {
    // A row's unused member pointers are null, so just one of these four lines acts for it. The
    // table's default replaces whatever initial value BoardConfig gives the field.
    if (o.text) c.*o.text = o.textDefault;
    if (o.number) c.*o.number = o.numberDefault;
    if (o.list) (c.*o.list).clear();
    if (o.flag) c.*o.flag = false;
  }
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    const BoardOption* found = nullptr;
    // Names must match in full, so "--queue=4" is unknown; the value has to be the next argument.
    for (const BoardOption& o : options)
      if (arg == o.name) found = &o;
    if (!found) {
      fault = "unknown option " + arg + " (see --help)";
      return false;
    }
    if (found->kind == OptionFlag) {
      c.*found->flag = true;
      if (found->group == GroupKeep) continue;  // it acts on the --database given with it
      // This skips the derived defaults and the checks below as well, so after --help workers may
      // still be 0 and queue -1. Arguments before the flag have been read already, and a bad one
      // among them still fails the parse.
      return true;  // it prints and stops: what follows is not read
    }
    if (i + 1 >= argc) {
      fault = arg + " needs a value (see --help)";
      return false;
    }
    // The next argument is taken whatever it looks like: "--web --help" sets the folder to
    // "--help" and prints no help.
    const char* value = argv[++i];
    bool ok = true;
    // When an option is repeated, the last text or number wins, and a list of CIDRs or origins
    // replaces the earlier one because its parser clears the list first; only OptionTexts adds up.
    // Texts are stored unchecked at this point.
    if (found->kind == OptionText) c.*found->text = value;
    else if (found->kind == OptionNumber) ok = readNumber(value, found->least, found->most, c.*found->number);
    else if (found->kind == OptionCidrs) ok = clientCidrsValid(value, c.*found->list);
    else if (found->kind == OptionTexts) (c.*found->list).push_back(value);
    std::string wrong;
    // Origins are handled apart from the kinds above because their parser gives its own reason,
    // which is put into the message in place of the bare value.
    if (found->kind == OptionOrigins && !originsValid(value, c.*found->list, wrong)) {
      fault = "bad value for " + arg + ": " + wrong;
      return false;
    }
    if (!ok) {
      fault = "bad value for " + arg + ": " + value;
      return false;
    }
  }
  // The defaults that depend on the machine and the build.
  if (c.workers == 0) c.workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Has to follow the line that settles workers: 8 cores give a queue of 16, and a machine that
  // reports no core count gets 1 worker and a queue of 2. A typed --queue 0 is kept, since only a
  // negative value means not given.
  if (c.queue < 0) c.queue = 2 * c.workers;
  // The build's own runner is used only when no --verifier was given; naming one replaces it, so a
  // command line that adds a runner for older rules has to name the current one as well.
  if (c.verifiers.empty()) c.verifiers.push_back(QB_BOARD_HEADLESS);
  // The build's folder is taken only if it exists at this moment; otherwise web stays empty. A
  // folder given with --web is kept without this test.
  if (c.web.empty() && isFolder(QB_BOARD_WEB)) c.web = QB_BOARD_WEB;
  if (c.scratch.empty()) c.scratch = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
  // The address goes into pages and share lines as it is: an absolute http(s) URL, no quotes.
  while (!c.publicUrl.empty() && c.publicUrl.back() == '/') c.publicUrl.pop_back();
  if (!c.publicUrl.empty() &&
      ((c.publicUrl.rfind("http://", 0) != 0 && c.publicUrl.rfind("https://", 0) != 0) ||
       c.publicUrl.find_first_of(" \t\"'<>\\`?#") != std::string::npos ||
       c.publicUrl.size() <= c.publicUrl.find("://") + 3)) {
    fault = "--public-url wants http://HOST or https://HOST (and a path), not " + c.publicUrl;
    return false;
  }
  // An empty text stands for the current UTC date and is left for later; anything else has to be
  // accepted by parseDay now, so a mistyped day stops the start instead of surfacing in use.
  if (!c.today.empty() && !parseDay(c.today.c_str())) {
    fault = "--today wants YYYY-MM-DD, not " + c.today;
    return false;
  }
  return true;
}

std::string configHelp() {
  std::string out =
      "Usage: quillbrine-board [options]\n"
      "Ranks daily voyages by playing their replays again.\n";
  // The table is gone through once per group, so a row lands under its group's heading wherever it
  // stands in the table.
  for (int group : {GroupServe, GroupTest, GroupKeep}) {
    if (group == GroupTest) out += "Test and operator options:\n";
    if (group == GroupKeep) out += "The keeper's commands (each acts on --database and stops):\n";
    for (const BoardOption& o : options) {
      if (o.group != group) continue;
      std::string left = std::string("  ") + o.name + (*o.value ? " " : "") + o.value;
      // Help starts at column 25. "  --queue N" is 11 characters and gets 14 spaces; a left side
      // of 25 or more, such as that of --database, puts its help on the next line under the same
      // column. The strict < leaves at least one space between the two.
      left += left.size() < 25 ? std::string(25 - left.size(), ' ') : "\n" + std::string(25, ' ');
      out += left + plain(o.help);
      // Numbers also show their bounds, so --queue ends in "(0 to 10,000; default twice the
      // workers)". Flags have no default to show and get nothing.
      if (o.kind == OptionNumber)
        out += " (" + std::to_string(o.least) + " to " + grouped(o.most) + "; default " + plain(shownDefault(o)) + ")";
      else if (o.kind != OptionFlag)
        out += " (default " + plain(shownDefault(o)) + ")";
      out += "\n";
    }
  }
  out += "Fixed limits:\n";
  for (const Limit& l : limits())
    out += "  " + plain(l.what) + ": " + plain(l.value) + (l.past.empty() ? "" : "; past it, " + plain(l.past)) + "\n";
  return out;
}

std::string configMarkdown() {
  std::string out;
  for (int group : {GroupServe, GroupTest, GroupKeep}) {
    // The blank lines are needed: one ends the table before, the other sets the sentence apart
    // from the table that follows.
    if (group == GroupTest) out += "\nFor tests and operators (not shown to players):\n\n";
    if (group == GroupKeep)
      out += "\nThe keeper's commands (each acts on `--database` and stops; see below):\n\n";
    out += "| Option | Default | What |\n|---|---|---|\n";
    for (const BoardOption& o : options) {
      if (o.group != group) continue;
      // Stays empty for the other kinds, so only numbers have their range added after the help
      // text.
      std::string bounds;
      if (o.kind == OptionNumber)
        bounds = " (" + std::to_string(o.least) + " to " + grouped(o.most) + ")";
      // The name and value, the default and the help each go through cell, because a '|' splits a
      // table row even inside backticks. Unlike configHelp, this keeps the backticks, and a flag's
      // default cell is left blank.
      out += "| `" + cell(std::string(o.name) + (*o.value ? " " : "") + o.value) + "` | " +
             (o.kind == OptionFlag ? "" : cell(shownDefault(o))) + " | " + cell(o.help) + bounds + " |\n";
    }
  }
  out += "\nFixed limits (`board/config.h`, also in `--help`):\n\n| Limit | Value | Past it |\n|---|---|---|\n";
  // Reads the same rows as --help, so a limit added to limits() shows up in both places.
  for (const Limit& l : limits()) out += "| " + cell(l.what) + " | " + cell(l.value) + " | " + cell(l.past) + " |\n";
  return out;
}
