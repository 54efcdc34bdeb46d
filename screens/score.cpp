// score.cpp: the score file in the save directory (read once while loading, written when a
// game ends with a new best) and the loss of the player's ship, called by sea play.
#include "game/state.h"
#include "screens/score.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "gfx/text.h"
#include "platform/audio.h"
#include "platform/random.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/script.h"
#include "sea/ports.h"
#include "world/level.h"

namespace {

// Reads one integer the way formatted stream input does: leading white space, an optional
// sign, digits; the rest is ignored. No digits give 0; too many give the nearest limit.
int parseScore(FILE* file) {
  int c = std::fgetc(file);
  while (c != EOF && std::isspace(c)) c = std::fgetc(file);
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    c = std::fgetc(file);
  }
  long long magnitude = 0;
  const long long limit = negative ? -(long long)INT_MIN : INT_MAX;
  while (c != EOF && std::isdigit(c)) {
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) magnitude = limit;  // saturates; no overflow past 10 * limit
    c = std::fgetc(file);
  }
  return int(negative ? -magnitude : magnitude);
}

constexpr int MostLinksFollowed = 40;  // as many as the kernel follows before it gives up

// The file a path finally names once symbolic links are followed (a relative link from its
// own directory). A link to nothing names the file to create at its end; links that loop or
// cannot be read give an empty string.
std::string followLinks(std::string path) {
  for (int hop = 0; hop <= MostLinksFollowed; hop++) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? path : std::string();
    if (!S_ISLNK(info.st_mode)) return path;
    char target[PATH_MAX];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || size_t(length) >= sizeof target) return std::string();
    std::string next(target, size_t(length));
    size_t slash = path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = next;
  }
  return std::string();
}

}  // namespace

void readScoreFile() {
  std::string path = saveDirectory + "score";
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) {
    // Only a file that is not there is created; one that exists but cannot be read now
    // (a flaky card) keeps its best score on disk.
    if (errno == ENOENT) writeScoreFile(0);
    highScore = 0;
    return;
  }
  highScore = parseScore(file);
  std::fclose(file);
}

// The new value goes to a temporary file that is flushed to storage and then renamed over
// the score file, so switching the handheld off mid-write keeps either the old best score or
// the new one, never an empty file. The player's arrangement stays: a linked score file is
// replaced where the link points (the temporary file beside it, so the rename stays on one
// file system) and the link is kept; a score file this process may not write is left as it
// is, and the new best lives in memory only.
void writeScoreFile(int value) {
  mkdir(saveDirectory.c_str(), 0777);
  std::string path = followLinks(saveDirectory + "score");
  struct stat old;
  bool exists = !path.empty() && stat(path.c_str(), &old) == 0;
  // What the process may write counts, not the mode bits: root may replace a 0444 file.
  bool keep = path.empty() ||
              (exists && (!S_ISREG(old.st_mode) || access(path.c_str(), W_OK) != 0));
  if (!keep) {
    std::string temporary = path + ".tmp";
    // Whatever an interrupted write left under the temporary name goes first.
    std::remove(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (exists) {
        // The replacement takes the old file's mode, and its owner where that may be given
        // (root replacing a player's file); where it may not, it becomes this user's.
        [[maybe_unused]] int ownerGiven = fchown(fd, old.st_uid, old.st_gid);
        fchmod(fd, old.st_mode & 07777);
      }
      char text[16];
      int length = std::snprintf(text, sizeof text, "%d", value);
      bool written = write(fd, text, size_t(length)) == length;
      written = fsync(fd) == 0 && written;
      written = close(fd) == 0 && written;
      if (!written || std::rename(temporary.c_str(), path.c_str()) != 0)
        std::remove(temporary.c_str());
    }
  }
  sync();
}

int shipsLost = 0;

void loseShip() {
  shipsLost++;
  stopMusic();
  if (gold > highScore) {
    playSound(NextLevel);
    highScore = gold;
    writeScoreFile(gold);
    clearLevel();
    GameState = HighScoreDialogue;
    char message[48] = "You got a new high score of ";
    int length = int(sizeof "You got a new high score of ") - 1;
    length += formatNumber(gold, message + length);
    message[length] = '!';
    message[length + 1] = '\0';
    startDialogue(Captain, message, toTitleWithMusic);
  } else {
    int row = gameRand() % 4;
    int column = gameRand() % 2;
    startDialogue(row + 1, lossLines[row][column], toGameOverScreen);
  }
}
