// score.cpp: the score file in the save directory (read once while loading, written when a
// game ends with a new best) and the loss of the player's ship, called by sea play.
#include "game/state.h"
#include "screens/score.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
int parseScore(FILE* file, bool* digits) {
  int c = std::fgetc(file);
  while (c != EOF && std::isspace(c)) c = std::fgetc(file);
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    c = std::fgetc(file);
  }
  long long magnitude = 0;
  if (digits) *digits = c != EOF && std::isdigit(c);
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

// Opens a score file without blocking and only when it is a regular file (a link to one is
// followed): a FIFO, a device or a socket under the name is treated as unreadable. -1 then,
// with errno ENOENT only when nothing is there.
int openScore(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// The value in the file at path; false when there is none to be read (no file, not a regular
// file, or no digits at its start).
bool scoreOnDisk(const std::string& path, int& value) {
  int fd = openScore(path, O_RDONLY);
  if (fd < 0) return false;
  FILE* file = fdopen(fd, "r");
  if (!file) {
    close(fd);
    return false;
  }
  bool digits = false;
  value = parseScore(file, &digits);
  std::fclose(file);
  return digits;
}

// Two copies of the game may save at once. Each holds the lock of the folder the score file
// sits in across read, compare and replace: the score file's own inode changes with every
// replacement, so a lock on it would not keep out a copy that opened the new one. The folder
// lock needs no file of its own and no write permission.
enum FolderLock { LockHeld, LockBusy, LockUnsupported };

// One try, without waiting: the frame that asks must not stall behind another copy's save on a
// slow card. A folder that cannot be opened or a file system without locks (the call fails as
// unsupported) gives LockUnsupported: the save then goes ahead on the read-compare alone.
FolderLock lockFolder(const std::string& folder, int& fd) {
  fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LockUnsupported;
  int result;
  do result = flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result == 0) return LockHeld;
  const bool busy = errno == EWOULDBLOCK;
  close(fd);
  fd = -1;
  return busy ? LockBusy : LockUnsupported;
}

// The temporary file of a save is always "score.tmp." and the process number, in the folder of
// the file written (the link's target's folder for a linked score file, so the rename stays on
// one file system), whatever that file is called: a name of the user's own beside a linked
// score file ("highscore.tmp") is never one of the game's.
constexpr const char* TemporaryPrefix = "score.tmp";

// Under the lock no other copy is between creating and renaming its temporary file, so any
// of the game's own names left in the folder were left by a save that was cut off (the process
// killed, the power lost). The older games' "score.tmp" was made only in the save folder.
void removeLeftovers(const std::string& folder, bool saveFolder) {
  const std::string prefix = TemporaryPrefix;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    const std::string found = entry->d_name;
    if (found.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = found.substr(prefix.size());
    const bool numbered = rest.size() > 1 && rest[0] == '.' &&
                          rest.find_first_not_of("0123456789", 1) == std::string::npos;
    if (numbered || (rest.empty() && saveFolder))
      std::remove((folder + found).c_str());  // an empty folder of that name goes too
  }
  closedir(dir);
}

bool writeAll(int fd, const char* text, size_t length, off_t at) {
  while (length > 0) {
    ssize_t done = pwrite(fd, text, length, at);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    text += done;
    length -= size_t(done);
    at += done;
  }
  return true;
}

// The atomic replace: a temporary file of this process's own beside the score file, flushed
// to storage, renamed over it, and the folder flushed so the rename is kept too. False when
// the temporary file cannot be made (errno says why) or the write failed.
bool replaceScore(const std::string& path, const std::string& folder, int folderFd,
                  const char* text, size_t length, const struct stat* old) {
  const std::string temporary = folder + TemporaryPrefix + "." + std::to_string(getpid());
  unlink(temporary.c_str());  // a process of this number that died mid-save left it
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (old) {
    // The replacement takes the old file's mode, and its owner where that may be given
    // (root replacing a player's file); where it may not, it becomes this user's.
    [[maybe_unused]] int ownerGiven = fchown(fd, old->st_uid, old->st_gid);
    fchmod(fd, old->st_mode & 07777);
  }
  bool written = writeAll(fd, text, length, 0);
  written = fsync(fd) == 0 && written;
  written = close(fd) == 0 && written;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    errno = 0;
    return false;
  }
  int dirFd = folderFd >= 0 ? folderFd : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    if (dirFd != folderFd) close(dirFd);
  }
  return true;
}

// A folder the game may not write, around a score file it may: the file is written where it
// is. The new digits go over the old ones with a line end after them, and only then is the
// file cut to their length, so a kill in between leaves the new value readable, never an
// empty file.
void writeInPlace(const std::string& path, const char* text, size_t length) {
  int fd = openScore(path, O_WRONLY);
  if (fd < 0) return;
  std::string line = std::string(text, length) + "\n";
  if (writeAll(fd, line.c_str(), line.size(), 0) && ftruncate(fd, off_t(length)) == 0) fsync(fd);
  close(fd);
}

bool savePending = false;   // a new best waits for the folder lock another copy holds
int pendingValue = 0;

// One try at saving pendingValue; false while another copy holds the folder's lock.
bool trySave() {
  mkdir(saveDirectory.c_str(), 0777);
  std::string path = followLinks(saveDirectory + "score");
  if (path.empty()) return true;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  int folderFd = -1;
  const FolderLock lock = lockFolder(folder, folderFd);
  if (lock == LockBusy) return false;
  if (lock == LockHeld) removeLeftovers(folder, folder == saveDirectory);
  const int value = pendingValue;
  int onDisk = 0;
  struct stat old;
  bool exists = stat(path.c_str(), &old) == 0;
  // Without locks (LockUnsupported) this still holds as far as the file can be read.
  bool higherKept = scoreOnDisk(path, onDisk) && onDisk >= value;
  // What the process may write counts, not the mode bits: root may replace a 0444 file.
  bool writable = !exists || (S_ISREG(old.st_mode) && access(path.c_str(), W_OK) == 0);
  if (!higherKept && writable) {
    char text[16];
    int length = std::snprintf(text, sizeof text, "%d", value);
    if (!replaceScore(path, folder, folderFd, text, size_t(length), exists ? &old : nullptr) &&
        exists && (errno == EACCES || errno == EPERM || errno == EROFS))
      writeInPlace(path, text, size_t(length));
  }
  if (folderFd >= 0) close(folderFd);  // lets go of the lock
  return true;
}

}  // namespace

void readScoreFile() {
  std::string path = saveDirectory + "score";
  int fd = openScore(path, O_RDONLY);
  FILE* file = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (!file) {
    // Only a file that is not there is created; one that exists but cannot be read now
    // (a flaky card, a FIFO) keeps whatever it holds.
    bool missing = fd < 0 && errno == ENOENT;
    if (fd >= 0) close(fd);
    if (missing) writeScoreFile(0);
    highScore = 0;
    return;
  }
  highScore = parseScore(file, nullptr);
  std::fclose(file);
}

// The best score on disk only ever rises, whichever copy of the game saves: under the folder's
// lock the file is read again and left alone when it already holds as much. The player's
// arrangement stays: a linked score file is replaced where the link points (the temporary file
// beside it, so the rename stays on one file system) and the link is kept; a score file this
// process may not write is left as it is, and the new best lives in memory only. When another
// copy holds the lock, the save waits for a later frame (retryScoreSave).
void writeScoreFile(int value) {
  if (!savePending || value > pendingValue) pendingValue = value;
  savePending = true;
  retryScoreSave();
}

void retryScoreSave() {
  if (savePending && trySave()) savePending = false;
}

bool finishScoreSave(int waitMs) {
  constexpr int StepMs = 10;
  for (int waited = 0; savePending; waited += StepMs) {
    retryScoreSave();
    if (!savePending) break;
    if (waited >= waitMs) {
      std::fprintf(stderr,
                   "quillbrine: the best score %d was not saved: another copy of the game held "
                   "the score folder's lock for %.1f s\n",
                   pendingValue, waitMs / 1000.0);
      savePending = false;
      return false;
    }
    usleep(StepMs * 1000);
  }
  return true;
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
