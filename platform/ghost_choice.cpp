// ghost_choice.cpp: the desktop's choice of ghost at start: a track file, a daily file turned
// into a track by quillbrine-headless (beside the game's program, else on the PATH), the kept
// track of the player's own best of the day, or none.
#include "platform/ghost_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "game/daily.h"
#include "game/recorder.h"
#include "game/replay.h"
#include "game/rules.h"
#include "game/track.h"
#include "sea/ghost.h"

namespace {

bool endsWith(const std::string& text, const char* end) {
  const std::string tail(end);
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The runner beside this program, else the one on the PATH.
std::string runnerPath() {
  char program[4096];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length > 0) {
    std::string path(program, size_t(length));
    path = path.substr(0, path.find_last_of('/') + 1) + "quillbrine-headless";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "quillbrine-headless";
}

// Plays the daily file in the runner, a process of its own (the game's globals cannot play a
// second game beside this one), into a track file; false with fault when it could not.
bool trackOfReplay(const std::string& replay, std::string& trackPath, std::string& fault) {
  char pattern[] = "/tmp/quillbrine-ghost-XXXXXX";
  const int descriptor = mkstemp(pattern);
  if (descriptor < 0) {
    fault = "no room for its track";
    return false;
  }
  close(descriptor);
  trackPath = pattern;
  const std::string runner = runnerPath();
  const pid_t child = fork();
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execlp(runner.c_str(), runner.c_str(), "--replay", replay.c_str(), "--track",
           trackPath.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    fault = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 127
                ? "quillbrine-headless, which makes its track, was not found"
                : "quillbrine-headless could not make its track";
    unlink(trackPath.c_str());
    return false;
  }
  return true;
}

// The gold a daily file of this day ended with, or -1.
int finalGoldOf(const std::string& path) {
  Replay replay;
  std::string fault;
  if (!readReplay(path, replay, fault) || replay.daily != dailyVoyage) return -1;
  return int(replay.finalGold);
}

}  // namespace

void chooseGhost(const std::string& ghostFile, const std::string& ghostName) {
  if (!dailyVoyage || ghostFile == "none") return;
  std::string path = ghostFile, name, fault, made;
  int gold = -1;
  if (path.empty()) {
    // The player's own best of the day, when its track was kept with it.
    const std::string stem = replayDirectory() + "daily-" + dayText(dailyVoyage);
    path = stem + ".track";
    if (access(path.c_str(), F_OK) != 0) return;
    name = "your best";
    gold = finalGoldOf(stem + ".qbr");
  } else {
    name = (ghostName.empty() ? ghostNameOf(path) : ghostName) + "'s ghost";
  }
  if (endsWith(path, ".qbr")) {
    // Refused here with the file's own reason, before any runner is started.
    Replay replay;
    if (!readReplay(path, replay, fault)) {
    } else if (replay.daily != dailyVoyage) {
      fault = "not a daily file of " + dayText(dailyVoyage);
    } else if (replay.rules != GameRules) {
      fault = "recorded under rules " + std::to_string(replay.rules) + "; this game plays rules " +
              std::to_string(GameRules);
    } else if (trackOfReplay(path, made, fault)) {
      gold = int(replay.finalGold);
    }
    if (!fault.empty()) {
      std::fprintf(stderr, "quillbrine: ghost %s: %s; no ghost\n", path.c_str(), fault.c_str());
      return;
    }
  } else if (gold < 0) {
    gold = finalGoldOf(path.substr(0, path.size() - (endsWith(path, ".track") ? 6 : 0)) + ".qbr");
  }
  Track track;
  const bool read = readTrackFile(made.empty() ? path : made, dailyVoyage, track, fault);
  if (!made.empty()) unlink(made.c_str());
  if (!read) {
    std::fprintf(stderr, "quillbrine: ghost %s: %s; no ghost\n", path.c_str(), fault.c_str());
    return;
  }
  raceGhost(std::move(track), name, gold);
}
