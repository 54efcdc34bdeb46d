// recorder.cpp: the session kept as button changes in fixed blocks (a still hour costs
// nothing, growth never copies), and the replays written from it.
#include "game/recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "game/daily.h"
#include "game/replay.h"
#include "game/rules.h"
#include "game/state.h"
#include "game/track.h"
#include "gfx/framebuffer.h"
#include "platform/input.h"
#include "platform/storage.h"
#include "screens/flow.h"
#include "screens/score.h"
#include "sea/ports.h"

uint32_t sessionFrame = 0;

namespace {

constexpr int BlockChanges = 4096;

// Frames and buttons in two arrays: six bytes a change.
struct ChangeBlock {
  uint32_t frames[BlockChanges];
  uint16_t buttons[BlockChanges];
};

bool recording = false;
Replay session;                 // seed, version and starting best; no changes kept here
std::vector<std::unique_ptr<ChangeBlock>> blocks;
uint32_t changeCount = 0;
uint16_t lastButtons = 0;       // as held before power-on: none
bool gameBegun = false;
uint32_t gameStart = 0;
// A daily session keeps one game at a time, from its start to its game over: its changes are
// counted from the frame it began, and none are kept between its games.
bool dailyGameOn = false;
uint32_t changeBase = 0;
bool saveRequested = false;
// A daily game's ghost track, a point after each of its frames, kept beside its file.
TrackWriter track;
int lostAtGameStart = 0;
// What the frame started with, to see what its dispatcher changed.
int stateBefore = 0;
int bestBefore = 0;
int lostBefore = 0;

void keepChange(uint32_t frame, uint16_t buttons) {
  if (changeCount == ReplayMostChanges) {
    std::fprintf(stderr,
                 "quillbrine: recording stopped at frame %u: a replay holds at most %u button "
                 "changes\n",
                 unsigned(frame), unsigned(ReplayMostChanges));
    recording = false;
    return;
  }
  if (changeCount % BlockChanges == 0) blocks.push_back(std::make_unique<ChangeBlock>());
  ChangeBlock& block = *blocks.back();
  block.frames[changeCount % BlockChanges] = frame;
  block.buttons[changeCount % BlockChanges] = buttons;
  changeCount++;
}

// The session so far as a replay cut at this frame, with this frame's gold and picture.
std::vector<uint8_t> sessionBytes() {
  Replay header = session;
  header.gameStart = gameBegun && !session.daily ? gameStart : 0;
  header.gameEnd = sessionFrame - changeBase;
  header.finalGold = gold;
  header.pictureHash = pictureHash();
  std::vector<uint8_t> bytes;
  bytes.reserve(ReplayHeaderSize + header.gameVersion.size() + changeCount * ReplayChangeSize);
  appendReplayHeader(bytes, header, changeCount);
  for (uint32_t i = 0; i < changeCount; i++) {
    const ChangeBlock& block = *blocks[i / BlockChanges];
    appendChange(bytes, {block.frames[i % BlockChanges], block.buttons[i % BlockChanges]});
  }
  return bytes;
}

// One line on stderr when it cannot be written; the game goes on either way.
bool save(const std::string& name, const std::vector<uint8_t>& bytes) {
  mkdir(saveDirectory.c_str(), 0777);
  mkdir(replayDirectory().c_str(), 0777);
  const std::string path = replayDirectory() + name;
  std::string reason;
  if (writeFileSafely(path, bytes, reason)) return true;
  replaysNotSaved++;
  std::fprintf(stderr, "quillbrine: cannot save the replay %s: %s\n", path.c_str(),
               reason.c_str());
  return false;
}

// A daily game over: the day's best run is kept, replaced only when this one has more gold.
// A kept file that cannot be read as that day's replay, or was recorded under other rules (an
// earlier release's, which a board of this release's rules may not play), is replaced.
// Its track is written beside it after it, so a kept track is always of the kept game.
void keepDailyBest(const std::vector<uint8_t>& bytes) {
  // Equal gold keeps the earlier game.
  const std::string stem = "daily-" + dayText(session.daily);
  Replay kept;
  std::string fault;
  if (readReplay(replayDirectory() + stem + ".qbr", kept, fault) && kept.daily == session.daily &&
      kept.rules == session.rules && kept.finalGold >= gold)
    return;
  // An older track would be of another game: it goes first, and stays gone if this one fails.
  unlink((replayDirectory() + stem + ".track").c_str());
  if (save(stem + ".qbr", bytes)) save(stem + ".track", finishTrack(track));
}

// A name from the date and time, with a number added when that second already has one.
std::string datedName() {
  char stamp[40];
  const std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", std::localtime(&now));
  std::string name = std::string(stamp) + ".qbr";
  for (int n = 2; n < 100 && access((replayDirectory() + name).c_str(), F_OK) == 0; n++)
    name = std::string(stamp) + "-" + std::to_string(n) + ".qbr";
  return name;
}

}  // namespace

int replaysNotSaved = 0;

void startRecording(unsigned seed, const char* gameVersion) {
  replaysNotSaved = 0;
  session = Replay{};
  // A daily file starts at its game's start, where the day's seed is given.
  session.seed = dailyVoyage ? uint32_t(daySeed(dailyVoyage)) : uint32_t(seed);
  session.gameVersion = gameVersion;
  session.daily = dailyVoyage;
  session.rules = dailyVoyage ? GameRules : 0;
  blocks.clear();
  changeCount = 0;
  lastButtons = 0;
  gameBegun = false;
  dailyGameOn = false;
  changeBase = 0;
  saveRequested = false;
  sessionFrame = 0;
  recording = true;
}

void stopRecording() { recording = false; }

void recordFrameStart() {
  if (!recording) return;
  stateBefore = GameState;
  bestBefore = highScore;
  lostBefore = shipsLost;
  const uint16_t buttons = heldButtons();
  if (buttons != lastButtons) {
    if (!session.daily || dailyGameOn) keepChange(sessionFrame - changeBase, buttons);
    lastButtons = buttons;
  }
}

void recordFrameEnd() {
  if (recording) {
    if (stateBefore == Loading) session.startBest = highScore;
    // The high-score card's A starts the game in the same frame.
    if (stateBefore == HighScoreCard && GameState == AtSea) {
      gameBegun = true;
      gameStart = sessionFrame;
      if (session.daily) {
        // The file starts in this frame, with the buttons held in it and the best it began
        // with (the high-score card shows it; a new best ends the game on other pictures).
        blocks.clear();
        changeCount = 0;
        changeBase = sessionFrame;
        dailyGameOn = true;
        session.startBest = bestBefore;
        if (lastButtons) keepChange(0, lastButtons);
        beginTrack(track, session.daily, session.rules);
        lostAtGameStart = lostBefore;
      }
    }
    // Read from the game's own records after its frame, as the runner's --track reads them.
    if (session.daily && dailyGameOn)
      addTrackPoint(track, playerTrackPoint(shipsLost != lostAtGameStart));
    if (shipsLost != lostBefore && (!session.daily || dailyGameOn)) {
      const std::vector<uint8_t> bytes = sessionBytes();
      if (save("last.qbr", bytes) && highScore > bestBefore) save("best.qbr", bytes);
      if (session.daily) keepDailyBest(bytes);
      keepSavedFiles();
      dailyGameOn = false;
    }
    if (saveRequested && session.daily && !dailyGameOn) {
      std::printf("quillbrine: no daily game under way; a daily replay holds one game\n");
      std::fflush(stdout);
    } else if (saveRequested) {
      const std::string name = datedName();
      if (save(name, sessionBytes())) {
        std::printf("quillbrine: replay saved to %s%s\n", replayDirectory().c_str(),
                    name.c_str());
        std::fflush(stdout);
      }
      keepSavedFiles();
    }
  }
  saveRequested = false;
  if (recording && (!session.daily || dailyGameOn) &&
      sessionFrame - changeBase + 1 >= ReplayMostFrames) {
    std::fprintf(stderr, "quillbrine: recording stopped after a day of play (%u frames)\n",
                 unsigned(ReplayMostFrames));
    recording = false;
  }
  sessionFrame++;
}

void requestReplaySave() { saveRequested = true; }

uint64_t pictureHash() {
  uint64_t hash = 14695981039346656037ull;
  for (int i = 0; i < ScreenWidth * ScreenHeight; i++) {
    hash = (hash ^ (frameBuffer[i] & 0xFF)) * 1099511628211ull;
    hash = (hash ^ (frameBuffer[i] >> 8)) * 1099511628211ull;
  }
  return hash;
}

std::string replayDirectory() { return saveDirectory + "replays/"; }
