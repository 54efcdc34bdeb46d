// score.cpp: the score file in the save directory (read once while loading, written when a
// game ends with a new best) and the loss of the player's ship, called by sea play.
#include "screens/score.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "gfx/text.h"
#include "platform/audio.h"
#include "platform/frame.h"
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
// the new one, never an empty file.
void writeScoreFile(int value) {
  mkdir(saveDirectory.c_str(), 0777);
  std::string path = saveDirectory + "score";
  std::string temporary = path + ".tmp";
  // Whatever an interrupted write left under the temporary name goes first.
  std::remove(temporary.c_str());
  FILE* file = std::fopen(temporary.c_str(), "w");
  if (file) {
    bool written = std::fprintf(file, "%d", value) > 0;
    written = std::fflush(file) == 0 && written;
    written = fsync(fileno(file)) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0)
      std::remove(temporary.c_str());
  }
  sync();
}

void loseShip() {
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
