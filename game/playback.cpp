// playback.cpp: the scratch home, the seed and the recorded buttons of a replay.
#include "game/playback.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/daily.h"
#include "game/state.h"
#include "platform/input.h"
#include "screens/flow.h"

namespace {

std::string scratchHome;
size_t nextChange = 0;
uint16_t held = 0;

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  return std::remove(path);
}

}  // namespace

bool startPlayback(const Replay& replay, std::string& reason) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillbrine-replay-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    reason = "cannot make a scratch home " + pattern + ": " + std::strerror(errno);
    return false;
  }
  scratchHome = name.data();
  saveDirectory = buildSaveDirectory(scratchHome.c_str());
  // The score file holds what the player's held when the session began.
  FILE* score = nullptr;
  if (mkdir(saveDirectory.c_str(), 0777) == 0)
    score = std::fopen((saveDirectory + "score").c_str(), "w");
  if (!score || std::fprintf(score, "%d", int(replay.startBest)) < 0 || std::fclose(score) != 0) {
    reason = "cannot write a score file in the scratch home " + scratchHome;
    endPlayback();
    return false;
  }
  std::srand(replay.seed);
  // A daily replay is one game: it starts at the high-score card that begins it, where the
  // game is seeded with its day as when it was recorded.
  dailyVoyage = replay.daily;
  if (replay.daily) startAtHighScoreCard();
  nextChange = 0;
  held = 0;
  return true;
}

void feedPlaybackFrame(const Replay& replay, uint32_t frame) {
  while (nextChange < replay.changes.size() && replay.changes[nextChange].frame <= frame)
    held = replay.changes[nextChange++].buttons;
  feedButtons(held);
}

void endPlayback() {
  if (!scratchHome.empty())
    nftw(scratchHome.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
  scratchHome.clear();
}

std::string playbackDifference(const Replay& replay, int32_t gold, uint64_t hash) {
  char line[160] = "";
  if (gold != replay.finalGold)
    std::snprintf(line, sizeof line, "final gold %d, the replay recorded %d", int(gold),
                  int(replay.finalGold));
  else if (hash != replay.pictureHash)
    std::snprintf(line, sizeof line, "last picture hash %016llx, the replay recorded %016llx",
                  (unsigned long long)hash, (unsigned long long)replay.pictureHash);
  return line;
}
