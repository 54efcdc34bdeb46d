// replay_test.cpp: the replay file and its checks (crafted bad files through the runner, a
// mutation loop over a real replay), the committed autopilot replays played again by the
// runner, the recorder writing last.qbr and best.qbr exactly as committed, a replay cut in
// the middle of a game (as F9 cuts one) that plays back to the same frame, and replays played
// with most pictures left undrawn, as a verification plays them.
#include <SDL.h>
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "game/daily.h"
#include "game/frame.h"
#include "game/playback.h"
#include "game/recorder.h"
#include "game/replay.h"
#include "game/rules.h"
#include "game/state.h"
#include "game/version.h"
#include "gfx/framebuffer.h"
#include "platform/input.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/score.h"
#include "sea/ports.h"
#include "sea/ships.h"
#include "world/level.h"

#include "fresh_game.h"
#include "test_files.h"
#include "verdict.h"

namespace {

const std::string replays = QB_REPLAYS;

struct RunnerResult {
  int status;
  std::string out;  // stdout and stderr together
};

RunnerResult runner(const std::string& arguments) {
  std::string command = std::string(QB_HEADLESS) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  RunnerResult run{-1, ""};
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
  int status = pipe ? pclose(pipe) : -1;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Replay smallReplay() {
  Replay r;
  r.gameVersion = "1.0.0";
  r.seed = 7;
  r.startBest = 40;
  r.gameStart = 10;
  r.gameEnd = 30;
  r.finalGold = 20;
  r.pictureHash = 0x0123456789abcdefull;
  r.changes = {{2, 1}, {3, 0}, {12, 0x0FFF}, {30, 0x80}};
  return r;
}

TEST(ReplayFile, EncodesAndDecodesEveryField) {
  const Replay r = smallReplay();
  const std::vector<uint8_t> bytes = encodeReplay(r);
  ASSERT_EQ(bytes.size(), ReplayHeaderSize + 5 + 4 * ReplayChangeSize);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "QBRP");
  EXPECT_EQ(bytes[4], 1);  // version, little-endian
  EXPECT_EQ(bytes[5], 0);
  Replay back;
  std::string fault;
  ASSERT_TRUE(decodeReplay(bytes, back, fault)) << fault;
  EXPECT_EQ(back.gameVersion, r.gameVersion);
  EXPECT_EQ(back.seed, r.seed);
  EXPECT_EQ(back.startBest, r.startBest);
  EXPECT_EQ(back.gameStart, r.gameStart);
  EXPECT_EQ(back.gameEnd, r.gameEnd);
  EXPECT_EQ(back.finalGold, r.finalGold);
  EXPECT_EQ(back.pictureHash, r.pictureHash);
  ASSERT_EQ(back.changes.size(), r.changes.size());
  for (size_t i = 0; i < r.changes.size(); i++) {
    EXPECT_EQ(back.changes[i].frame, r.changes[i].frame);
    EXPECT_EQ(back.changes[i].buttons, r.changes[i].buttons);
  }
}

// Every bad file gets one line naming the file and its fault, and status 2.
TEST(ReplayFile, BadFilesAreRefusedWithOneLine) {
  const std::vector<uint8_t> good = encodeReplay(smallReplay());
  auto patched = [&](size_t at, std::vector<uint8_t> with) {
    std::vector<uint8_t> bytes = good;
    for (size_t i = 0; i < with.size(); i++) bytes[at + i] = with[i];
    return bytes;
  };
  auto withChanges = [&](std::vector<ButtonChange> changes) {
    Replay r = smallReplay();
    r.changes = changes;
    return encodeReplay(r);
  };
  const size_t countAt = ReplayHeaderSize + 5 - 4;  // the change count, after the version text
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* fault;
  };
  std::vector<Case> cases = {
      {"empty", {}, "empty file"},
      {"wrong magic", patched(0, {'G', 'I', 'F', '8'}), "not a Quillbrine replay"},
      {"newer version", patched(4, {4, 0}), "version 4 is newer"},
      {"version 0", patched(4, {0, 0}), "version 0"},
      {"long version text", patched(6, {200}), "game version text of 200"},
      {"unprintable version text", patched(7, {'\n'}), "not printable"},
      {"start after end", patched(20, {31, 0, 0, 0}), "starts at frame 31, after its end"},
      {"end past a day", patched(24, {0, 0, 0, 0x7f}), "past the longest session"},
      {"more changes than any replay", patched(countAt, {0, 0, 0x20, 0}), "more than a replay"},
      {"counts beyond the file", patched(countAt, {5, 0, 0, 0}), "holds only 24 bytes"},
      {"bytes after the changes", patched(countAt, {3, 0, 0, 0}), "bytes after the last"},
      {"frames out of order", withChanges({{5, 1}, {4, 0}}), "does not come after frame 5"},
      {"the same frame twice", withChanges({{5, 1}, {5, 0}}), "does not come after"},
      {"change after the end", withChanges({{31, 1}}), "after the end frame 30"},
      {"bits outside the buttons", withChanges({{3, 0x1001}}), "bits 0x1000 outside"},
  };
  // Cut at every field of the header: each names the field it ends inside.
  const struct {
    size_t length;
    const char* field;
  } cuts[] = {{5, "version"},       {6, "game version length"}, {9, "game version text"},
              {13, "seed"},         {17, "starting best score"}, {21, "game start frame"},
              {25, "game end frame"}, {30, "final gold"},        {37, "picture hash"},
              {42, "button change count"}};
  std::vector<std::string> cutFaults;
  for (const auto& cut : cuts)
    cutFaults.push_back(std::string("ends inside the ") + cut.field);
  for (size_t i = 0; i < std::size(cuts); i++)
    cases.push_back({cuts[i].field,
                     std::vector<uint8_t>(good.begin(), good.begin() + long(cuts[i].length)),
                     cutFaults[i].c_str()});
  cases.push_back({"cut inside a change",
                   std::vector<uint8_t>(good.begin(), good.end() - 1), "counts 4 button changes"});

  const std::string dir = scratch("badreplay");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Replay r;
    std::string fault;
    EXPECT_FALSE(decodeReplay(c.bytes, r, fault));
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    const std::string path = dir + "/bad.qbr";
    writeBytes(path, c.bytes);
    RunnerResult run = runner("--replay " + path + " --verify");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "quillbrine-headless: " + path + ": " + fault + "\n");
  }
  RunnerResult missing = runner("--replay " + dir + "/none.qbr");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.out.find("none.qbr: cannot open it"), std::string::npos) << missing.out;
  std::system(("rm -rf '" + dir + "'").c_str());
}

// Random damage to a real replay never crashes the reader; what it accepts is well formed and
// reads back to the same bytes.
TEST(ReplayFile, MutatedReplaysAreReadSafely) {
  const std::vector<uint8_t> good = readBytes(replays + "/short-loss.qbr");
  ASSERT_GT(good.size(), ReplayHeaderSize);
  std::mt19937 random(2026);
  int accepted = 0;
  for (int round = 0; round < 3000; round++) {
    std::vector<uint8_t> bytes = good;
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits && !bytes.empty(); e++) {
      const size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0: bytes[at] = uint8_t(random()); break;
        case 1: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
        case 2: bytes.resize(at); break;
        default: bytes.insert(bytes.begin() + long(at), uint8_t(random())); break;
      }
    }
    Replay r;
    std::string fault;
    if (!decodeReplay(bytes, r, fault)) {
      EXPECT_FALSE(fault.empty());
      continue;
    }
    accepted++;
    EXPECT_LE(r.gameStart, r.gameEnd);
    for (size_t i = 0; i < r.changes.size(); i++) {
      EXPECT_LE(r.changes[i].frame, r.gameEnd);
      EXPECT_EQ(r.changes[i].buttons & ~ReplayButtonBits, 0);
      if (i > 0) {
        EXPECT_GT(r.changes[i].frame, r.changes[i - 1].frame);
      }
    }
    EXPECT_EQ(encodeReplay(r), bytes);
  }
  EXPECT_GT(accepted, 0);  // flips inside the fields still make replays
}

// Every committed replay (ordinary and daily) plays again to its recorded gold and last
// picture; the three ordinary games end as they were made to (with or without a new best).
TEST(CommittedReplays, VerifyOnThisBuild) {
  std::vector<std::string> names;
  DIR* folder = opendir(replays.c_str());
  ASSERT_NE(folder, nullptr);
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".qbr") == 0) names.push_back(name);
  }
  closedir(folder);
  const struct {
    const char* name;
    bool newBest;
  } games[] = {{"short-loss.qbr", false}, {"three-islands.qbr", false}, {"new-best.qbr", true}};
  for (const auto& game : games)
    EXPECT_NE(std::find(names.begin(), names.end(), game.name), names.end()) << game.name;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Replay r;
    std::string fault;
    ASSERT_TRUE(readReplay(replays + "/" + name, r, fault)) << fault;
    for (const auto& game : games)
      if (name == game.name) {
        EXPECT_EQ(r.finalGold > r.startBest, game.newBest);
      }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", (unsigned long long)r.pictureHash);
    RunnerResult run = runner("--replay " + replays + "/" + name + " --verify --json");
    EXPECT_EQ(run.status, 0) << run.out;
    const nlohmann::ordered_json verdict = verdictOf(run.out);
    EXPECT_EQ(verdict.value("verified", false), true) << run.out;
    EXPECT_EQ(verdict.value("gold", -1LL), r.finalGold) << run.out;
    EXPECT_EQ(verdict.value("frames", 0LL), r.gameEnd + 1) << run.out;
    EXPECT_EQ(verdict.value("hash", ""), hash) << run.out;
    // Without --json the check says so in words.
    RunnerResult words = runner("--replay " + replays + "/" + name + " --verify");
    EXPECT_EQ(words.status, 0) << words.out;
    EXPECT_NE(words.out.find("verified (gold and last picture as recorded)"), std::string::npos);
  }
}

// A replay is read whole from a file of any size, or from a pipe, whose size is not known
// beforehand; a file longer than any replay is refused either way.
TEST(CommittedReplays, ReadFromFilesAndPipesOfAnySize) {
  const std::vector<uint8_t> committed = readBytes(replays + "/short-loss.qbr");
  const std::vector<uint8_t> tooLong(7 * 1024 * 1024, 0);
  const std::string dir = scratch("readsizes");
  struct Case {
    const char* name;
    const std::vector<uint8_t>& bytes;
    bool pipe;
  } cases[] = {{"committed file", committed, false}, {"committed, through a pipe", committed, true},
               {"7 MB file", tooLong, false},         {"7 MB through a pipe", tooLong, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/replay.qbr";
    std::remove(path.c_str());
    pid_t writer = -1;
    if (c.pipe) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      writer = fork();
      ASSERT_GE(writer, 0);
      if (writer == 0) {
        FILE* out = std::fopen(path.c_str(), "wb");
        const bool whole = out && std::fwrite(c.bytes.data(), 1, c.bytes.size(), out) == c.bytes.size();
        _exit(out && std::fclose(out) == 0 && whole ? 0 : 1);
      }
    } else {
      writeBytes(path, c.bytes);
    }
    Replay r;
    std::string fault;
    const bool read = readReplay(path, r, fault);
    if (writer > 0) {
      // A reader that stops early leaves the writer to a broken pipe: it is ended either way.
      kill(writer, SIGKILL);
      waitpid(writer, nullptr, 0);
    }
    if (&c.bytes == &committed) {
      ASSERT_TRUE(read) << fault;
      Replay fromFile;
      ASSERT_TRUE(readReplay(replays + "/short-loss.qbr", fromFile, fault)) << fault;
      EXPECT_EQ(encodeReplay(r), encodeReplay(fromFile));
    } else {
      EXPECT_FALSE(read);
      EXPECT_NE(fault.find("longer than any replay"), std::string::npos) << fault;
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A replay whose recorded end is changed fails --verify, naming what differs.
TEST(CommittedReplays, VerifyNamesTheFirstDifference) {
  Replay r;
  std::string fault;
  ASSERT_TRUE(readReplay(replays + "/short-loss.qbr", r, fault)) << fault;
  const std::string dir = scratch("verify");
  r.pictureHash ^= 1;
  writeBytes(dir + "/hash.qbr", encodeReplay(r));
  r.finalGold += 5;
  writeBytes(dir + "/gold.qbr", encodeReplay(r));
  RunnerResult gold = runner("--replay " + dir + "/gold.qbr --verify --present no");
  EXPECT_EQ(gold.status, 1);
  EXPECT_NE(gold.out.find("plays differently: final gold 125, the replay recorded 130"),
            std::string::npos) << gold.out;
  RunnerResult hash = runner("--replay " + dir + "/hash.qbr --verify --present no");
  EXPECT_EQ(hash.status, 1);
  EXPECT_NE(hash.out.find("plays differently: last picture hash"), std::string::npos) << hash.out;
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A verification draws only its last picture unless asked for more: the frames it is asked
// to hash, dump or film are drawn as a plain playing of the replay draws them.
TEST(CommittedReplays, AVerificationDrawsThePicturesItIsAskedFor) {
  const std::string dir = scratch("verifyshots");
  const std::string replay = " --replay " + replays + "/daily-short.qbr";
#ifdef QB_GIF
  const std::string gif = " --from 2990 --to 3010 --gif ";
#else
  const std::string gif;
#endif
  auto film = [&](const char* name) { return gif.empty() ? "" : gif + dir + "/" + name; };
  RunnerResult plain = runner(replay + " --present no --hash " + dir + "/plain.txt --dump-at " +
                              "100,3000 --out " + dir + "/plain" + film("plain.gif"));
  ASSERT_EQ(plain.status, 0) << plain.out;
  RunnerResult shots = runner(replay + " --verify --json --dump-at 100,3000 --out " + dir +
                              "/verify" + film("verify.gif"));
  EXPECT_EQ(shots.status, 0) << shots.out;
  RunnerResult hashed = runner(replay + " --verify --json --hash " + dir + "/verify.txt");
  EXPECT_EQ(hashed.status, 0) << hashed.out;
  std::vector<std::string> same = {".txt", "/frame-000100.png", "/frame-003000.png"};
  if (!gif.empty()) same.push_back(".gif");
  for (const std::string& file : same) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> expected = readBytes(dir + "/plain" + file);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(readBytes(dir + "/verify" + file), expected);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A daily file that runs on past its game over is checked only to that frame: its verdict is
// the one a check drawing every picture gives.
TEST(CommittedReplays, ADailyCheckEndingAtItsGameOverGivesTheDrawnVerdict) {
  Replay r;
  std::string fault;
  ASSERT_TRUE(readReplay(replays + "/daily-short.qbr", r, fault)) << fault;
  const std::string dir = scratch("runson");
  r.gameEnd += 60;
  writeBytes(dir + "/runs-on.qbr", encodeReplay(r));
  RunnerResult check = runner("--replay " + dir + "/runs-on.qbr --verify --json");
  RunnerResult drawn = runner("--replay " + dir + "/runs-on.qbr --verify --json --present yes");
  EXPECT_NE(check.out.find("is over at frame 6407"), std::string::npos) << check.out;
  EXPECT_EQ(check.status, drawn.status);
  EXPECT_EQ(check.out, drawn.out);
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The line that holds each release's rules: the committed daily game of the current rules
// plays exactly as recorded. When it does not, the same presses now play or look differently,
// and every player's files of these rules would be refused as forgeries: raise the rules.
TEST(CommittedReplays, TheDailyGameOfTheseRulesStillPlaysAsRecorded) {
  const std::string name = "tests/replays/daily-rules-" + std::to_string(GameRules) + ".qbr";
  const std::string howTo =
      "\nThe same presses no longer play or look as they did under rules " +
      std::to_string(GameRules) + ". If that is meant, raise GameRules in game/rules.h by one and "
      "record tests/replays/daily-rules-" + std::to_string(GameRules + 1) + ".qbr as "
      "docs/releases.md says (\"Raising the rules\"); if it is not, find what changed play.";
  Replay r;
  std::string fault;
  ASSERT_TRUE(readReplay(replays + "/" + name.substr(name.rfind('/') + 1), r, fault))
      << name << ": " << fault
      << "\nEach rules number has its own committed daily game: record " << name
      << " as docs/releases.md says (\"Raising the rules\").";
  EXPECT_EQ(r.rules, GameRules) << name << " was recorded under rules " << r.rules << howTo;
  const RunnerResult check =
      runner("--replay " + replays + "/" + name.substr(name.rfind('/') + 1) + " --verify");
  EXPECT_EQ(check.status, 0) << check.out << howTo;
}

// Recording the same autopilot game again writes last.qbr and best.qbr byte for byte as the
// committed file; a replays folder that cannot be made costs one line and the game goes on.
TEST(Recorder, WritesTheSameFilesAndSurvivesABlockedFolder) {
  const std::string home = scratch("record");
  ASSERT_EQ(mkdir((home + "/.Quillbrine").c_str(), 0777), 0);
  std::ofstream(home + "/.Quillbrine/score") << 100;
  RunnerResult run = runner("--seed 4 --source autopilot --frames 17500 --present no --record yes --home " +
                   home);
  ASSERT_EQ(run.status, 0) << run.out;
  const std::vector<uint8_t> committed = readBytes(replays + "/new-best.qbr");
  Replay committedReplay;
  std::string fault;
  ASSERT_TRUE(decodeReplay(committed, committedReplay, fault)) << fault;
  // The files carry this build's version text; apart from it they are the committed bytes.
  for (const char* name : {"last.qbr", "best.qbr"}) {
    Replay recorded;
    ASSERT_TRUE(readReplay(home + "/.Quillbrine/replays/" + name, recorded, fault)) << name << fault;
    EXPECT_EQ(recorded.gameVersion, gameVersion()) << name;
    recorded.gameVersion = committedReplay.gameVersion;
    EXPECT_EQ(encodeReplay(recorded), committed) << name;
  }

  std::system(("rm -rf '" + home + "/.Quillbrine/replays'").c_str());
  std::ofstream(home + "/.Quillbrine/replays") << "in the way";
  std::ofstream(home + "/.Quillbrine/score") << 5000;
  RunnerResult blocked = runner("--seed 18 --source autopilot --frames 12300 --present no --record yes "
                       "--home " + home);
  // The run plays on to its end and then fails, so a script sees the replay is missing.
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.out.find("quillbrine: cannot save the replay " + home +
                             "/.Quillbrine/replays/last.qbr: Not a directory\n"),
            std::string::npos)
      << blocked.out;
  EXPECT_NE(blocked.out.find("quillbrine-headless: 1 replay was not saved"), std::string::npos)
      << blocked.out;
  EXPECT_NE(blocked.out.find("frames 12300"), std::string::npos) << blocked.out;
  std::system(("rm -rf '" + home + "'").c_str());
}

// A replay saved in the middle of a game (F9) holds that frame's gold and picture, and playing
// it from power-on reaches the same frame.
uint64_t cutHash = 0;
uint32_t cutFrame = 0;
void hashAtCut() {
  if (sessionFrame == cutFrame) cutHash = pictureHash();
}

TEST(Recorder, ACutReplayPlaysBackToItsFrame) {
  uint8_t keys[SDLK_LAST];
  const uint8_t* const sdlKeys = keyState;
  const std::string home = freshgame::powerOn(keys, "cut");
  std::srand(11);
  startRecording(11, "1.0.0");
  // A every 45 frames passes the credits, the instructions, the high-score card and the
  // greeting; then the ship sails right and up, firing now and then.
  cutFrame = 2600;
  for (uint32_t f = 0; f <= cutFrame; f++) {
    std::memset(keys, 0, sizeof keys);
    if (f % 45 < 2 && f < 2000) keys[SDLK_LALT] = 1;
    if (f >= 2000) keys[f % 300 < 150 ? SDLK_RIGHT : SDLK_UP] = 1;
    if (f >= 2000 && f % 97 < 2) keys[SDLK_LCTRL] = 1;
    if (f == cutFrame) requestReplaySave();
    runFrame();
  }
  stopRecording();
  EXPECT_EQ(GameState, AtSea);
  std::system(("ls " + replayDirectory() + " > " + home + "/list").c_str());
  std::ifstream list(home + "/list");
  std::string name;
  ASSERT_TRUE(std::getline(list, name));
  Replay r;
  std::string fault;
  ASSERT_TRUE(readReplay(replayDirectory() + name, r, fault)) << fault;
  EXPECT_EQ(r.gameEnd, cutFrame);
  EXPECT_EQ(r.finalGold, gold);
  EXPECT_GT(r.gameStart, 0u);
  EXPECT_LT(r.gameStart, 2000u);
  clearLevel();

  // From power-on again, fed by the replay alone.
  const std::string playHome = freshgame::powerOn(keys, "cutplay");
  sessionFrame = 0;
  std::string reason;
  ASSERT_TRUE(startPlayback(r, reason)) << reason;
  presentHook = hashAtCut;
  for (uint32_t f = 0; f <= cutFrame; f++) {
    feedPlaybackFrame(r, f);
    runFrame();
  }
  presentHook = [] {};
  EXPECT_EQ(gold, r.finalGold);
  EXPECT_EQ(cutHash, r.pictureHash);
  clearLevel();
  endPlayback();
  keyState = sdlKeys;
  std::system(("rm -rf '" + home + "' '" + playHome + "'").c_str());
}

// What a frame leaves that a verdict, a track or a later frame could read.
struct FrameState {
  int gold, screen, tick, lost, shipCount, x, y, health;
  bool operator==(const FrameState& o) const {
    return std::memcmp(this, &o, sizeof o) == 0;
  }
};

struct Playing {
  std::vector<FrameState> states;
  std::vector<std::pair<uint32_t, uint64_t>> pictures;  // the frames drawn and their hashes
  int nextDraw = 0;                                      // the draw after the last frame
};

std::vector<std::pair<uint32_t, uint64_t>>* drawnPictures = nullptr;
uint32_t framePlayed = 0;
void hashIfDrawn() {
  if (pictureWanted) drawnPictures->push_back({framePlayed, pictureHash()});
}

// Plays a replay from its start in this process, with the pictures of the frames wanted()
// picks; the others are played with no picture, as a verification plays them.
Playing playWithPictures(const Replay& r, const std::function<bool(uint32_t)>& wanted) {
  uint8_t keys[SDLK_LAST];
  const uint8_t* const sdlKeys = keyState;
  const std::string home = freshgame::powerOn(keys, "pictures");
  gold = 0;  // left by the play before; a new game sets them, the first frames show them
  shipsLost = 0;
  std::string reason;
  Playing played;
  EXPECT_TRUE(startPlayback(r, reason)) << reason;
  drawnPictures = &played.pictures;
  presentHook = hashIfDrawn;
  for (framePlayed = 0; framePlayed <= r.gameEnd; framePlayed++) {
    feedPlaybackFrame(r, framePlayed);
    setPictureWanted(wanted(framePlayed));
    runFrame();
    const Ship* p = playerShip;
    played.states.push_back({gold, int(GameState), frameTick, shipsLost, int(ships.size()),
                             p ? p->x : -1, p ? p->y : -1, p ? p->health : -1});
  }
  played.nextDraw = std::rand();
  setPictureWanted(true);
  presentHook = [] {};
  clearLevel();
  endPlayback();
  dailyVoyage = 0;
  keyState = sdlKeys;
  std::system(("rm -rf '" + home + "'").c_str());
  return played;
}

// Frames played with no picture change nothing else: every state of every frame, the random
// draws and every picture that is drawn, in stretches or alone after long skips, are those of
// a play that draws them all, and the last one is the recorded one. The ordinary game passes
// the credits, the title, dialogues, the chart and new islands; the daily one starts at its
// high-score card.
TEST(CommittedReplays, FramesWithoutPicturesPlayTheSame) {
  for (const char* name : {"three-islands.qbr", "daily-short.qbr"}) {
    SCOPED_TRACE(name);
    Replay r;
    std::string fault;
    ASSERT_TRUE(readReplay(replays + "/" + name, r, fault)) << fault;
    const Playing all = playWithPictures(r, [](uint32_t) { return true; });
    ASSERT_FALSE(all.pictures.empty());
    EXPECT_EQ(all.pictures.back().second, r.pictureHash);
    const uint32_t last = r.gameEnd;
    const Playing few = playWithPictures(r, [last](uint32_t f) {
      return f == last || f % 997 == 0 || (f / 300) % 11 == 5;
    });
    EXPECT_EQ(few.nextDraw, all.nextDraw);
    ASSERT_EQ(few.states.size(), all.states.size());
    for (size_t f = 0; f < all.states.size(); f++)
      ASSERT_TRUE(few.states[f] == all.states[f])
          << "frame " << f << ": gold " << few.states[f].gold << " " << all.states[f].gold
          << ", screen " << few.states[f].screen << " " << all.states[f].screen << ", tick "
          << few.states[f].tick << " " << all.states[f].tick << ", lost " << few.states[f].lost
          << " " << all.states[f].lost << ", ships " << few.states[f].shipCount << " "
          << all.states[f].shipCount;
    ASSERT_GT(few.pictures.size(), 2u);
    ASSERT_LT(few.pictures.size(), all.pictures.size() / 4);
    for (const auto& drawn : few.pictures)
      ASSERT_EQ(drawn.second, all.pictures[drawn.first].second) << "frame " << drawn.first;
    EXPECT_EQ(few.pictures.back().first, last);
  }
}

}  // namespace
