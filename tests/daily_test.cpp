// daily_test.cpp: the daily voyage: dates and the day's seed, daily games that start alike
// whatever came before them in the session, the replay format's version 2, the runner's
// --daily and --verify --json verdicts, and the day's best run kept only when it has more gold.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <ctime>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/daily.h"
#include "game/frame.h"
#include "game/recorder.h"
#include "game/replay.h"
#include "game/rules.h"
#include "game/state.h"
#include "platform/audio.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/screens.h"
#include "sea/ports.h"
#include "sea/ships.h"
#include "world/level.h"

#include "fresh_game.h"
#include "test_files.h"
#include "verdict.h"

namespace {

const std::string replays = QB_REPLAYS;
const std::string dailyReplay = replays + "/daily-short.qbr";

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs a program with stdout and stderr kept apart.
Outcome run(const std::string& program, const std::string& arguments) {
  const std::string errFile = scratch("err") + "/err";
  const std::string command = program + " " + arguments + " 2>" + errFile;
  FILE* pipe = popen(command.c_str(), "r");
  Outcome result{-1, "", ""};
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) result.out += buffer;
  const int status = pipe ? pclose(pipe) : -1;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errFile);
  result.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  std::system(("rm -rf \"$(dirname '" + errFile + "')\"").c_str());
  return result;
}

Outcome runner(const std::string& arguments) { return run(QB_HEADLESS, arguments); }

TEST(DailyDates, ParseSeedAndText) {
  const struct {
    const char* text;
    DayNumber day;  // 0: refused
  } cases[] = {
      {"2026-12-15", 20261215}, {"2026-12-31", 20261231}, {"2027-01-01", 20270101},
      {"2024-02-29", 20240229}, {"2000-02-29", 20000229}, {"0001-01-01", 10101},
      {"9999-12-31", 99991231}, {"2023-02-29", 0},        {"1900-02-29", 0},
      {"2100-02-29", 0},        {"2026-04-31", 0},        {"2026-13-01", 0},
      {"2026-00-10", 0},        {"2026-12-00", 0},        {"2026-12-32", 0},
      {"0000-01-01", 0},        {"2026-4-01", 0},         {"26-12-15", 0},
      {"2026-12-15x", 0},       {"2026/12/15", 0},        {"20261215", 0},
      {"", 0},                  {"2026-12-1", 0},         {" 2026-12-15", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDay(c.text), c.day);
    if (!c.day) continue;
    EXPECT_TRUE(realDay(c.day));
    EXPECT_EQ(dayText(c.day), c.text);
    EXPECT_EQ(daySeed(c.day), unsigned(c.day));
  }
  EXPECT_EQ(parseDay(nullptr), 0u);
  // Neighbouring days, across a month's, a leap day's and a year's end, never share a seed,
  // and no day's seed is one that srand treats as another (0 plays as 1).
  const char* neighbours[] = {"2024-02-28", "2024-02-29", "2024-03-01", "2026-12-31",
                              "2027-01-01", "2027-01-02"};
  for (size_t i = 0; i + 1 < std::size(neighbours); i++)
    EXPECT_NE(daySeed(parseDay(neighbours[i])), daySeed(parseDay(neighbours[i + 1])));
  EXPECT_GT(daySeed(parseDay("0001-01-01")), 1u);
  const DayNumber today = todayUtc();
  EXPECT_TRUE(realDay(today)) << today;
}

// The calendar day of a moment, in 64 bits: right on both sides of the 32-bit end of 2038,
// before 1970, at leap days and century years, and as the C library's gmtime says.
TEST(DailyDates, DayOfUnixSecondsPast2038) {
  const struct {
    int64_t seconds;
    DayNumber day;
  } cases[] = {
      {0, 19700101},          {-1, 19691231},          {86399, 19700101},
      {86400, 19700102},      {951782400, 20000229},   {2147483647, 20380119},
      {2147483648, 20380119}, {2147558400, 20380120},  {4102444799, 20991231},
      {4102444800, 21000101}, {4107542400, 21000301},  {-2208988800, 19000101},
      {253402300799, 99991231},
  };
  for (const auto& c : cases) EXPECT_EQ(dayOfUnixSeconds(c.seconds), c.day) << c.seconds;
  for (int64_t seconds = -5000000000; seconds < 9000000000; seconds += 7777777) {
    // A C library with a 32-bit time_t (the handheld's) cannot say past 2038 itself.
    if (sizeof(time_t) < 8 && (seconds < INT32_MIN || seconds > INT32_MAX)) continue;
    const time_t t = time_t(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    EXPECT_EQ(dayOfUnixSeconds(seconds), DayNumber(utc.tm_year + 1900) * 10000 +
                                             DayNumber(utc.tm_mon + 1) * 100 +
                                             DayNumber(utc.tm_mday)) << seconds;
  }
}

// ---- daily games in one run of the program ----

uint8_t keys[SDLK_LAST];
std::vector<uint64_t>* pictures = nullptr;
void keepPicture() {
  if (pictures) pictures->push_back(pictureHash());
}

void frameHolding(int key) {
  std::memset(keys, 0, sizeof keys);
  if (key) keys[key] = 1;
  runFrame();
}

// Held for a frame, then let go for a few (the screens act on the release).
void tap(int key) {
  frameHolding(key);
  for (int i = 0; i < 4; i++) frameHolding(0);
}

// From wherever the session is to the title menu, with A.
void toTitle() {
  for (int f = 0; f < 3000 && GameState != TitleMenu; f++) tap(SDLK_LALT);
  ASSERT_EQ(GameState, TitleMenu);
}

// From the title, after titleFrames of waiting and with the music and effects switched as
// asked, to the first frame of a game (the high-score card's A).
void startGameFromTitle(int titleFrames, bool switchMusic, bool switchEffects) {
  for (int f = 0; f < titleFrames; f++) frameHolding(0);
  if (switchMusic || switchEffects) {
    const int down = switchMusic ? 3 : 4;
    for (int i = 0; i < down; i++) tap(SDLK_DOWN);
    tap(SDLK_LALT);
    for (int i = 0; i < down; i++) tap(SDLK_UP);
  }
  tap(SDLK_LALT);
  for (int f = 0; f < 3000 && GameState != AtSea; f++) {
    frameHolding(SDLK_LALT);
    if (GameState == AtSea) break;
    frameHolding(0);
  }
  ASSERT_EQ(GameState, AtSea);
}

struct Voyage {
  std::vector<uint64_t> pictures;  // of every frame after the start
  int gold = 0;
};

// The same buttons after every start: the greeting closed, then sailing about and firing.
Voyage sail() {
  Voyage voyage;
  pictures = &voyage.pictures;
  for (int r = 0; r < 2400; r++) {
    int key = 0;
    if (r < 600 && r % 40 < 2) key = SDLK_LALT;
    if (r >= 600) key = (r / 170) % 3 == 0 ? SDLK_UP : (r / 170) % 3 == 1 ? SDLK_RIGHT : SDLK_DOWN;
    if (r >= 600 && r % 61 < 2) key = SDLK_LCTRL;
    frameHolding(key);
  }
  pictures = nullptr;
  voyage.gold = gold;
  return voyage;
}

// Where two voyages first differ, or -1.
long firstDifference(const Voyage& a, const Voyage& b) {
  for (size_t i = 0; i < a.pictures.size() && i < b.pictures.size(); i++)
    if (a.pictures[i] != b.pictures[i]) return long(i);
  return a.pictures.size() == b.pictures.size() ? -1 : long(std::min(a.pictures.size(), b.pictures.size()));
}

class DailyGames : public ::testing::Test {
 protected:
  void SetUp() override { presentHook = keepPicture; }
  void TearDown() override {
    clearLevel();
    releaseAudio();
    GameState = Startup;
    dailyVoyage = 0;
    presentHook = [] {};
    for (const std::string& home : homes) std::system(("rm -rf '" + home + "'").c_str());
  }
  // A new run of the program sailing day, with best as the score file's value.
  void powerOn(DayNumber day, int best) {
    homes.push_back(freshgame::powerOn(keys, "daily"));
    mkdir(saveDirectory.c_str(), 0777);
    std::ofstream(saveDirectory + "score") << best;
    std::srand(unsigned(homes.size()) * 7919u);  // every run powers on at another time
    dailyVoyage = day;
  }
  std::vector<std::string> homes;
};

TEST_F(DailyGames, StartAlikeWhateverCameBefore) {
  const DayNumber day = parseDay("2026-12-15");
  // A first run: straight from power-on through the instructions into the day's game.
  powerOn(day, 0);
  toTitle();
  startGameFromTitle(0, false, false);
  const Voyage first = sail();
  ASSERT_FALSE(first.pictures.empty());

  // In the same run, that game lost (with a new best), time on the title, the effects
  // switched off: the next game is the same voyage.
  playerShip->health = 0;
  toTitle();  // A closes the loss line and the game-over screen
  startGameFromTitle(333, false, true);
  const Voyage again = sail();
  EXPECT_EQ(firstDifference(first, again), -1);
  EXPECT_EQ(again.gold, first.gold);

  // Another run with another best, the music off and a longer wait: the same again.
  powerOn(day, 750);
  toTitle();
  startGameFromTitle(1000, true, false);
  const Voyage later = sail();
  EXPECT_EQ(firstDifference(first, later), -1);
  EXPECT_EQ(later.gold, first.gold);

  // The next day sails other islands from its first frame.
  powerOn(parseDay("2026-12-16"), 0);
  toTitle();
  startGameFromTitle(0, false, false);
  const Voyage nextDay = sail();
  EXPECT_EQ(firstDifference(first, nextDay), 0);
}

// ---- the file's versions 2 and 3 ----

Replay dailyFile() {
  Replay r;
  r.gameVersion = "1.0.0";
  r.seed = 20240229;
  r.gameStart = 0;
  r.gameEnd = 30;
  r.finalGold = 35;
  r.pictureHash = 0xfeedull;
  r.daily = 20240229;
  r.rules = GameRules;
  r.changes = {{2, 1}, {3, 0}};
  return r;
}

TEST(DailyFile, VersionThreeRoundTripsAndBadDailyFieldsAreRefused) {
  const std::vector<uint8_t> bytes = encodeReplay(dailyFile());
  EXPECT_EQ(bytes[4], 3);  // version 3 only for a daily voyage
  EXPECT_EQ(bytes.size(),
            ReplayHeaderSize + 5 + ReplayDailySize + ReplayRulesSize + 2 * ReplayChangeSize);
  Replay back;
  std::string fault;
  ASSERT_TRUE(decodeReplay(bytes, back, fault)) << fault;
  EXPECT_EQ(back.daily, 20240229u);
  EXPECT_EQ(back.rules, GameRules);
  EXPECT_EQ(back.finalGold, 35);
  EXPECT_EQ(encodeReplay(back), bytes);
  Replay ordinary = dailyFile();
  ordinary.daily = 0;
  EXPECT_EQ(encodeReplay(ordinary)[4], 1);

  const size_t flagsAt = 4 + 2 + 1 + 5 + 5 * 4 + 8;
  const size_t rulesAt = flagsAt + ReplayDailySize;
  // A version 2 file is the same without the rules, all recorded under rules 1.
  std::vector<uint8_t> two = bytes;
  two[4] = 2;
  two.erase(two.begin() + long(rulesAt), two.begin() + long(rulesAt + ReplayRulesSize));
  ASSERT_TRUE(decodeReplay(two, back, fault)) << fault;
  EXPECT_EQ(back.rules, 1u);
  EXPECT_EQ(back.changes.size(), 2u);
  auto patched = [&](size_t at, std::vector<uint8_t> with) {
    std::vector<uint8_t> b = bytes;
    for (size_t i = 0; i < with.size(); i++) b[at + i] = with[i];
    return b;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* fault;
  } cases[] = {
      {"unknown flag", patched(flagsAt, {3}), "flags 0x03"},
      {"impossible day", patched(flagsAt + 1, {0x72, 0x2c, 0x35, 0x01}), "which is no date"},
      {"day without the flag", patched(flagsAt, {0}), "daily flag is not set"},
      {"ends inside the day", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(flagsAt) + 3),
       "ends inside the day"},
      {"ends inside the rules", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(rulesAt) + 2),
       "ends inside the rules"},
      {"rules 0", patched(rulesAt, {0, 0, 0, 0}), "rules 0 do not exist"},
      {"newer version", patched(4, {4, 0}), "version 4 is newer"},
      {"a whole session", patched(20, {10}), "starts at frame 10 with seed 20240229"},
      {"another seed", patched(12, {99, 0, 0, 0}), "starts at frame 0 with seed 99"},
  };
  const std::string dir = scratch("v2");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Replay r;
    EXPECT_FALSE(decodeReplay(c.bytes, r, fault));
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    // The runner's verdict on it: status 2, nothing on stdout, one line on stderr.
    writeBytes(dir + "/bad.qbr", c.bytes);
    const Outcome verdict = runner("--replay " + dir + "/bad.qbr --verify --json");
    EXPECT_EQ(verdict.status, 2);
    EXPECT_EQ(verdict.out, "");
    EXPECT_EQ(verdict.err, "quillbrine-headless: " + dir + "/bad.qbr: " + fault + "\n");
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// ---- the runner ----

TEST(DailyRunner, BadDaysAndArgumentsStopWithOneLine) {
  const char* const days[] = {"2026-02-29", "2026-13-01", "26-12-15", "2026-12-15x", "today"};
  for (const char* day : days) {
    SCOPED_TRACE(day);
    const Outcome headless = runner(std::string("--daily ") + day + " --frames 1");
    EXPECT_EQ(headless.status, 2);
    EXPECT_EQ(headless.err, std::string("quillbrine-headless: --daily \"") + day +
                                "\": not a date (YYYY-MM-DD)\n");
    const Outcome game = run(QB_GAME, std::string("--daily ") + day);
    EXPECT_EQ(game.status, 2);
    EXPECT_EQ(game.err, std::string("quillbrine: --daily \"") + day +
                            "\": not a date (YYYY-MM-DD)\n");
  }
  const Outcome withReplay = runner("--replay " + dailyReplay + " --daily 2026-12-15");
  EXPECT_EQ(withReplay.status, 2);
  EXPECT_NE(withReplay.err.find("do not go with --replay"), std::string::npos) << withReplay.err;
  const Outcome jsonAlone = runner("--seed 3 --frames 5 --json");
  EXPECT_EQ(jsonAlone.status, 2);
}

// The verdict comes from the play: an honest file, one whose header claims more gold than was
// played, and an ordinary (version 1) file.
TEST(DailyRunner, VerifyJsonSaysWhatThePlayProduced) {
  Replay honest;
  std::string fault;
  ASSERT_TRUE(readReplay(dailyReplay, honest, fault)) << fault;
  ASSERT_EQ(dayText(honest.daily), "2027-01-10");
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", (unsigned long long)honest.pictureHash);
  const long long gold = honest.finalGold, frames = honest.gameEnd + 1;

  const Outcome good = runner("--replay " + dailyReplay + " --verify --json");
  EXPECT_EQ(good.status, 0) << good.err;
  nlohmann::ordered_json goodVerdict = verdictOf(good.out);
  EXPECT_EQ(goodVerdict.value("oneGame", false), true) << good.out;
  goodVerdict.erase("oneGame");
  EXPECT_EQ(goodVerdict, verdictSaying(true, "2027-01-10", true, gold, frames, hash)) << good.out;

  const std::string dir = scratch("json");
  Replay boast = honest;
  boast.finalGold += 1000;
  boast.pictureHash ^= 0xff;
  writeBytes(dir + "/boast.qbr", encodeReplay(boast));
  const Outcome differs = runner("--replay " + dir + "/boast.qbr --verify --json");
  EXPECT_EQ(differs.status, 1);
  nlohmann::ordered_json differsVerdict = verdictOf(differs.out);
  differsVerdict.erase("oneGame");
  EXPECT_EQ(differsVerdict, verdictSaying(false, "2027-01-10", true, gold, frames, hash))
      << differs.out;
  EXPECT_NE(differs.err.find("plays differently: final gold"), std::string::npos);

  // Another day claimed in the header is another session: it plays to other gold or picture.
  Replay otherDay = honest;
  otherDay.daily = otherDay.seed = 20270111;
  writeBytes(dir + "/other-day.qbr", encodeReplay(otherDay));
  const Outcome moved = runner("--replay " + dir + "/other-day.qbr --verify --json");
  EXPECT_EQ(moved.status, 1) << moved.out;
  const nlohmann::ordered_json movedVerdict = verdictOf(moved.out);
  EXPECT_EQ(movedVerdict.value("verified", true), false) << moved.out;
  EXPECT_EQ(movedVerdict.value("daily", ""), "2027-01-11") << moved.out;

  // A file cut before its game over (as F9 saves a game under way) is one game that is not
  // over. One running on past it is not one game: the check stops at the game over, and says
  // the game's own length, gold and picture.
  Replay cut = honest;
  cut.gameEnd -= 200;
  while (!cut.changes.empty() && cut.changes.back().frame > cut.gameEnd) cut.changes.pop_back();
  writeBytes(dir + "/cut.qbr", encodeReplay(cut));
  const Outcome cutPlayed = runner("--replay " + dir + "/cut.qbr --verify --json");
  const nlohmann::ordered_json cutVerdict = verdictOf(cutPlayed.out);
  EXPECT_EQ(cutVerdict.value("gameOver", true), false) << cutPlayed.out;
  EXPECT_EQ(cutVerdict.value("oneGame", false), true) << cutPlayed.out;
  EXPECT_EQ(cutVerdict.value("frames", 0LL), cut.gameEnd + 1) << cutPlayed.out;
  Replay longer = honest;
  longer.gameEnd += 40;
  writeBytes(dir + "/longer.qbr", encodeReplay(longer));
  const Outcome longerPlayed = runner("--replay " + dir + "/longer.qbr --verify --json");
  EXPECT_EQ(longerPlayed.status, 2) << longerPlayed.err;
  nlohmann::ordered_json longerVerdict = verdictOf(longerPlayed.out);
  EXPECT_EQ(longerVerdict.value("oneGame", true), false) << longerPlayed.out;
  longerVerdict.erase("oneGame");
  EXPECT_EQ(longerVerdict, verdictSaying(false, "2027-01-10", true, gold, frames, hash))
      << longerPlayed.out;

  const Outcome old = runner("--replay " + replays + "/short-loss.qbr --verify --json");
  EXPECT_EQ(old.status, 0) << old.err;
  const nlohmann::ordered_json oldVerdict = verdictOf(old.out);
  EXPECT_EQ(oldVerdict.value("verified", false), true) << old.out;
  EXPECT_TRUE(oldVerdict.contains("daily") && oldVerdict["daily"].is_null()) << old.out;
  EXPECT_EQ(oldVerdict.value("gameOver", false), true) << old.out;
  EXPECT_EQ(oldVerdict.value("gold", 0), 125) << old.out;
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A file recorded under other rules is another release's game: refused before it is played,
// with a status of its own and one sentence, never called a forgery. --rules says ours.
TEST(DailyRunner, OtherRulesAreRefusedWithAStatusOfTheirOwn) {
  const Outcome asked = runner("--rules");
  EXPECT_EQ(asked.status, 0);
  EXPECT_EQ(asked.out, std::to_string(GameRules) + "\n");
  Replay other;
  std::string fault;
  ASSERT_TRUE(readReplay(dailyReplay, other, fault)) << fault;
  other.rules = GameRules + 1;
  const std::string dir = scratch("rules");
  writeBytes(dir + "/other.qbr", encodeReplay(other));
  for (const char* how : {" --verify --json", " --verify", ""}) {
    SCOPED_TRACE(how);
    const Outcome refused = runner("--replay " + dir + "/other.qbr" + how);
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "quillbrine-headless: " + dir + "/other.qbr: recorded with rules " +
                               std::to_string(GameRules + 1) + "; this runner plays rules " +
                               std::to_string(GameRules) + "\n");
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A daily session's game over keeps the day's run beside last.qbr, replacing a kept one only
// with more gold; a kept file that is no replay of that day is replaced.
TEST(DailyRunner, TheDaysBestIsReplacedOnlyByMoreGold) {
  Replay committed;
  std::string fault;
  ASSERT_TRUE(readReplay(dailyReplay, committed, fault)) << fault;
  // The autopilot reaches its first game within 2,000 frames of power-on.
  const std::string session = "--daily 2027-01-10 --source autopilot --present no --record yes "
                              "--frames " + std::to_string(committed.gameEnd + 2000) + " --home ";
  const struct {
    const char* name;
    int keptGold;      // -1: no file kept before; -2: a damaged one
    bool replaced;
  } cases[] = {{"nothing kept", -1, true},
               {"less kept", committed.finalGold - 5, true},
               {"as much kept", committed.finalGold, false},
               {"more kept", committed.finalGold + 500, false},
               {"damaged file kept", -2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string home = scratch("dailybest");
    const std::string folder = home + "/.Quillbrine/replays/";
    const std::string kept = folder + "daily-2027-01-10.qbr";
    std::system(("mkdir -p '" + folder + "'").c_str());
    std::vector<uint8_t> before;
    if (c.keptGold >= 0) {
      Replay other = committed;
      other.finalGold = c.keptGold;
      other.gameVersion = "kept";
      before = encodeReplay(other);
    } else if (c.keptGold == -2) {
      before = {'Q', 'B', 'R', 'P', 2};
    }
    if (!before.empty()) writeBytes(kept, before);
    const Outcome played = runner(session + home);
    ASSERT_EQ(played.status, 0) << played.err;
    const std::vector<uint8_t> after = readBytes(kept);
    if (c.replaced) {
      Replay back;
      ASSERT_TRUE(decodeReplay(after, back, fault)) << fault;
      EXPECT_EQ(back.finalGold, committed.finalGold);
      EXPECT_EQ(back.daily, committed.daily);
      EXPECT_EQ(back.gameEnd, committed.gameEnd);
      EXPECT_EQ(back.changes.size(), committed.changes.size());
    } else {
      EXPECT_EQ(after, before);
    }
    EXPECT_FALSE(readBytes(folder + "last.qbr").empty());
    std::system(("rm -rf '" + home + "'").c_str());
  }
}

// The hash file's lines as frame -> hash.
std::vector<std::string> frameHashes(const std::string& path) {
  std::vector<std::string> hashes;
  std::ifstream in(path);
  long frame;
  std::string hash;
  while (in >> frame >> hash) hashes.push_back(hash);
  return hashes;
}

// The committed game's buttons pressed in a session (credits, title and card passed first):
// the game plays the same pictures, frame for frame, as its file plays from the card on, and
// the file the session keeps is the committed one.
TEST(DailyRunner, AFilePlaysItsGameFrameForFrame) {
  Replay committed;
  std::string fault;
  ASSERT_TRUE(readReplay(dailyReplay, committed, fault)) << fault;
  // With a best on record Play goes straight to the card; A let go in frame 51 starts the game.
  constexpr uint32_t start = 51;
  std::string input = "5-6 A\n15-16 A\n25-26 A\n40-41 A\n50-50 A\n";
  const char* const names[] = {"A", "B", "Down", "Up", "Left", "Right"};
  for (size_t i = 0; i < committed.changes.size(); i++) {
    const ButtonChange& change = committed.changes[i];
    ASSERT_EQ(change.buttons & ~0x3F, 0) << "a button the runner's input cannot hold";
    if (!change.buttons) continue;
    const uint32_t last = i + 1 < committed.changes.size() ? committed.changes[i + 1].frame - 1
                                                           : committed.gameEnd;
    input += std::to_string(start + change.frame) + "-" + std::to_string(start + last);
    for (int b = 0; b < 6; b++)
      if (change.buttons & (1 << b)) input += std::string(" ") + names[b];
    input += "\n";
  }
  const std::string dir = scratch("frameforframe");
  std::ofstream(dir + "/input.txt") << input;
  std::system(("mkdir -p '" + dir + "/home/.Quillbrine'").c_str());
  std::ofstream(dir + "/home/.Quillbrine/score") << committed.startBest;
  const Outcome live = runner("--daily 2027-01-10 --present no --record yes --input " + dir +
                              "/input.txt --frames " + std::to_string(start + committed.gameEnd + 1) +
                              " --home " + dir + "/home --hash " + dir + "/live.txt");
  ASSERT_EQ(live.status, 0) << live.err;
  const Outcome played = runner("--replay " + dailyReplay + " --hash " + dir + "/played.txt");
  ASSERT_EQ(played.status, 0) << played.err;
  const std::vector<std::string> game = frameHashes(dir + "/live.txt");
  const std::vector<std::string> file = frameHashes(dir + "/played.txt");
  ASSERT_EQ(game.size(), start + committed.gameEnd + 1);
  ASSERT_EQ(file.size(), committed.gameEnd + 1);
  for (uint32_t k = 0; k <= committed.gameEnd; k++)
    ASSERT_EQ(file[k], game[start + k]) << "frame " << k << " of the game";
  Replay kept;
  ASSERT_TRUE(readReplay(dir + "/home/.Quillbrine/replays/last.qbr", kept, fault)) << fault;
  kept.gameVersion = committed.gameVersion;
  // The game writes version 3 with its rules; the committed file is the same game in version 2.
  EXPECT_EQ(kept.rules, GameRules);
  kept.rules = committed.rules;
  EXPECT_EQ(encodeReplay(kept), encodeReplay(committed));
  std::system(("rm -rf '" + dir + "'").c_str());
}

// One run of the program, game after game: every game's file is the same game (its length,
// gold and buttons), and each plays back on its own, the first with the best it began with
// (a new best, whose dialogue ends it on another picture) and a later one with that best.
TEST(DailyRunner, EachGameOfASessionIsTheSameGameInAFileOfItsOwn) {
  Replay committed;
  std::string fault;
  ASSERT_TRUE(readReplay(dailyReplay, committed, fault)) << fault;
  const std::string home = scratch("dailysession");
  const Outcome played = runner("--daily 2027-01-10 --source autopilot --present no --record yes "
                                "--frames " + std::to_string(3 * committed.gameEnd + 3000) +
                                " --home " + home);
  ASSERT_EQ(played.status, 0) << played.err;
  const std::string folder = home + "/.Quillbrine/replays/";
  Replay first, later;
  ASSERT_TRUE(readReplay(folder + "daily-2027-01-10.qbr", first, fault)) << fault;
  ASSERT_TRUE(readReplay(folder + "last.qbr", later, fault)) << fault;
  EXPECT_EQ(readBytes(folder + "best.qbr"), readBytes(folder + "daily-2027-01-10.qbr"));
  for (const Replay* game : {&first, &later}) {
    EXPECT_EQ(game->gameStart, 0u);
    EXPECT_EQ(game->gameEnd, committed.gameEnd);
    EXPECT_EQ(game->finalGold, committed.finalGold);
    EXPECT_EQ(game->changes.size(), committed.changes.size());
    EXPECT_EQ(game->seed, 20270110u);
  }
  EXPECT_EQ(first.startBest, 0);
  EXPECT_EQ(later.startBest, committed.finalGold);
  EXPECT_NE(first.pictureHash, later.pictureHash);
  for (const char* name : {"last.qbr", "daily-2027-01-10.qbr"}) {
    SCOPED_TRACE(name);
    const Outcome verdict = runner("--replay " + folder + name + " --verify --json");
    EXPECT_EQ(verdict.status, 0) << verdict.err;
    const nlohmann::ordered_json said = verdictOf(verdict.out);
    EXPECT_EQ(said.value("gameOver", false), true) << verdict.out;
    EXPECT_EQ(said.value("gold", -1LL), committed.finalGold) << verdict.out;
    EXPECT_EQ(said.value("frames", 0LL), committed.gameEnd + 1) << verdict.out;
  }
  // The kept game's track, written by the game as it played, is the runner's track of its file
  // (the later game of equal gold left both alone).
  const std::string made = home + "/made.track";
  const Outcome tracked = runner("--replay " + folder + "daily-2027-01-10.qbr --track " + made);
  ASSERT_EQ(tracked.status, 0) << tracked.err;
  EXPECT_EQ(readBytes(folder + "daily-2027-01-10.track"), readBytes(made));
  std::system(("rm -rf '" + home + "'").c_str());
}

}  // namespace
