// score.cpp: the score file in the save directory (read once while loading, written when a
// game ends with a new best) and the loss of the player's ship, called by sea play.
#include "game/state.h"
#include "screens/score.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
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
// lock needs no file of its own and no write permission, but it needs the folder opened, so a
// folder that may be written and not read (mode 0333) cannot be locked: a save then waits as
// for a busy lock, since another copy may be inside it.
enum FolderLock { LockHeld, LockBusy, LockUnreadable, LockUnsupported };

// One try, without waiting: the frame that asks must not stall behind another copy's save on a
// slow card. A folder that is not there or a file system without locks (the call fails as
// unsupported) gives LockUnsupported: the save then goes ahead on the read-compare alone.
FolderLock lockFolder(const std::string& folder, int& fd) {
  fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES ? LockUnreadable : LockUnsupported;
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
    if (done == 0) errno = ENOSPC;
    if (done <= 0) return false;
    text += done;
    length -= size_t(done);
    at += done;
  }
  return true;
}

// The folder a score file at path sits in, with its slash.
std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// The atomic replace: a temporary file of this process's own beside the score file, flushed
// to storage, renamed over it, and the folder flushed so the rename is kept too. False when
// it could not be made; errno then says why (a full card, an I/O error, no permission).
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
  int why = 0;
  if (!writeAll(fd, text, length, 0)) why = errno;
  if (fsync(fd) != 0 && !why) why = errno;
  if (close(fd) != 0 && !why) why = errno;
  if (!why && std::rename(temporary.c_str(), path.c_str()) != 0) why = errno;
  if (why) {
    unlink(temporary.c_str());
    errno = why;
    return false;
  }
  int dirFd = folderFd >= 0 ? folderFd : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    if (dirFd != folderFd) close(dirFd);
  }
  return true;
}

// The score file written where it is: in a folder the game may not write, and on a full card
// when the file already has room for the new digits (they take no new space then). The new
// digits go over the old ones with a line end after them, and only then is the file cut to
// their length, so a kill in between leaves the new value readable, never an empty file; a
// file exactly as long gets the digits alone. False with errno when it could not be done.
bool writeInPlace(const std::string& path, const char* text, size_t length) {
  int fd = openScore(path, O_WRONLY);
  if (fd < 0) return false;
  struct stat info;
  std::string line(text, length);
  if (fstat(fd, &info) != 0 || info.st_size != off_t(length)) line += "\n";
  const bool done = writeAll(fd, line.c_str(), line.size(), 0) &&
                    ftruncate(fd, off_t(length)) == 0 && fsync(fd) == 0;
  const int why = errno;
  close(fd);
  errno = why;
  return done;
}

// Errors that say the score cannot be written at that place at all (the best then lives in
// memory, as for a read-only file); any other (a full card, an I/O error) may pass, so the
// save is tried again.
bool cannotBeWrittenThere(int error) {
  for (int lasting : {EACCES, EPERM, EROFS, ENOTDIR, ENOENT, ELOOP, ENAMETOOLONG, EISDIR, EINVAL})
    if (error == lasting) return true;
  return false;
}

// A best that could not be saved at quit because the folder's lock could not be had is kept
// beside the score file in a file of its own, "score.best." and a slot number from 1. The
// names are fixed so a start finds them without listing the folder (a 0333 folder refuses
// that); each is made whole under its own name and never replaced, so a save holding the lock
// may take it in and remove it without another lock.
constexpr const char* BestPrefix = "score.best.";
constexpr int BestSlots = 16;

std::string bestFile(const std::string& folder, int slot) {
  return folder + BestPrefix + std::to_string(slot + 1);
}

struct KeptBests {
  bool found[BestSlots] = {};
  int values[BestSlots] = {};
  bool any = false;
  int highest = INT_MIN;
};

KeptBests readKeptBests(const std::string& folder) {
  KeptBests kept;
  for (int slot = 0; slot < BestSlots; slot++) {
    int value = 0;
    if (!scoreOnDisk(bestFile(folder, slot), value)) continue;
    kept.found[slot] = true;
    kept.values[slot] = value;
    kept.any = true;
    if (value > kept.highest) kept.highest = value;
  }
  return kept;
}

// Writes value into a free slot beside the score file, with no lock: the file is made whole
// under a temporary name and then linked to the slot's name, which fails rather than replace
// one another copy took meanwhile (a file system without hard links, such as FAT, renames into
// a free slot instead). When every slot is taken, the lowest below value is replaced. The
// slot's name, or an empty string when none could be written.
std::string keepBeside(const std::string& folder, int value) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d", value);
  const std::string temporary = folder + TemporaryPrefix + "." + std::to_string(getpid());
  // A save under the lock sweeps temporary files: one swept before its link is written again.
  for (int attempt = 0; attempt < 3; attempt++) {
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::string();
    bool written = writeAll(fd, text, size_t(length), 0);
    written = fsync(fd) == 0 && written;
    written = close(fd) == 0 && written;
    if (!written) break;
    std::string placed;
    bool swept = false;
    for (int slot = 0; slot < BestSlots && placed.empty() && !swept; slot++) {
      const std::string name = bestFile(folder, slot);
      if (link(temporary.c_str(), name.c_str()) == 0) {
        placed = name;
        unlink(temporary.c_str());
      } else if (errno == ENOENT) {
        swept = true;
      } else if (errno != EEXIST) {
        struct stat info;
        if (lstat(name.c_str(), &info) != 0 && std::rename(temporary.c_str(), name.c_str()) == 0)
          placed = name;
      }
    }
    if (placed.empty() && !swept) {
      const KeptBests kept = readKeptBests(folder);
      int lowest = -1;
      for (int slot = 0; slot < BestSlots; slot++)
        if (kept.found[slot] && kept.values[slot] < value &&
            (lowest < 0 || kept.values[slot] < kept.values[lowest]))
          lowest = slot;
      if (lowest >= 0 && std::rename(temporary.c_str(), bestFile(folder, lowest).c_str()) == 0)
        placed = bestFile(folder, lowest);
    }
    if (swept) continue;
    unlink(temporary.c_str());
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      fsync(dirFd);
      close(dirFd);
    }
    return placed;
  }
  unlink(temporary.c_str());
  return std::string();
}

enum SaveResult { SaveMade, SaveWaitsForLock, SaveFailed };

bool savePending = false;   // a new best waits for the folder lock or for a write that failed
int pendingValue = 0;
FolderLock lockSeen = LockHeld;  // what the last try found, for the quit's last word
int failedError = 0;             // why the last write failed
bool failureSaid = false;        // the failed write's line is said once per pending save
int framesToNextTry = 0;         // after a failed write, frames until it is tried again
constexpr int FailedSaveRetryFrames = 40;  // a second: a failing card is not hammered

// The folder of the file a save writes (a linked score file's target's), or an empty string
// when the links cannot be followed.
std::string scoreFolder(std::string* path = nullptr) {
  std::string found = followLinks(saveDirectory + "score");
  if (path) *path = found;
  return found.empty() ? found : folderOf(found);
}

// One try at saving pendingValue. Under the lock it also takes in the bests kept beside the
// score file and removes those the file then holds as much as.
SaveResult trySave() {
  mkdir(saveDirectory.c_str(), 0777);
  std::string path;
  const std::string folder = scoreFolder(&path);
  if (path.empty()) return SaveMade;  // the links loop: nothing can be saved there
  int folderFd = -1;
  lockSeen = lockFolder(folder, folderFd);
  if (lockSeen == LockBusy || lockSeen == LockUnreadable) return SaveWaitsForLock;
  if (lockSeen == LockHeld) removeLeftovers(folder, folder == saveDirectory);
  KeptBests kept;
  if (lockSeen == LockHeld) kept = readKeptBests(folder);
  const int value = kept.any ? std::max(pendingValue, kept.highest) : pendingValue;
  int onDisk = 0;
  struct stat old = {};
  bool exists = stat(path.c_str(), &old) == 0;
  // Without locks (LockUnsupported) this still holds as far as the file can be read.
  bool higherKept = scoreOnDisk(path, onDisk) && onDisk >= value;
  // What the process may write counts, not the mode bits: root may replace a 0444 file.
  bool writable = !exists || (S_ISREG(old.st_mode) && access(path.c_str(), W_OK) == 0);
  SaveResult result = SaveMade;
  if (!higherKept && writable) {
    char text[16];
    int length = std::snprintf(text, sizeof text, "%d", value);
    if (!replaceScore(path, folder, folderFd, text, size_t(length), exists ? &old : nullptr)) {
      int why = errno;
      const bool noFolderWrite = why == EACCES || why == EPERM || why == EROFS;
      const bool roomInPlace = old.st_size >= off_t(length);
      if (exists && (noFolderWrite || (!cannotBeWrittenThere(why) && roomInPlace)))
        why = writeInPlace(path, text, size_t(length)) ? 0 : errno;
      if (why && !cannotBeWrittenThere(why)) {
        failedError = why;
        result = SaveFailed;
      }
    }
  }
  if (kept.any && result == SaveMade && scoreOnDisk(path, onDisk))
    for (int slot = 0; slot < BestSlots; slot++)
      if (kept.found[slot] && kept.values[slot] <= onDisk) unlink(bestFile(folder, slot).c_str());
  if (folderFd >= 0) close(folderFd);  // lets go of the lock
  return result;
}

SaveResult attemptSave() {
  const SaveResult result = trySave();
  if (result == SaveMade) {
    savePending = false;
    failureSaid = false;
  } else if (result == SaveFailed && !failureSaid) {
    std::fprintf(stderr, "quillbrine: the best score %d could not be saved yet (%s); the game "
                         "tries again\n", pendingValue, std::strerror(failedError));
    failureSaid = true;
  }
  return result;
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
  } else {
    highScore = parseScore(file, nullptr);
    std::fclose(file);
  }
  // Bests kept beside the score file by copies that could not have the lock at quit count
  // now, and the save taken under the lock moves them into the score file.
  const std::string folder = scoreFolder();
  const KeptBests kept = folder.empty() ? KeptBests() : readKeptBests(folder);
  if (kept.any) {
    highScore = std::max(highScore, kept.highest);
    writeScoreFile(highScore);
  }
}

// The best score on disk only ever rises, whichever copy of the game saves: under the folder's
// lock the file is read again and left alone when it already holds as much. The player's
// arrangement stays: a linked score file is replaced where the link points (the temporary file
// beside it, so the rename stays on one file system) and the link is kept; a score file this
// process may not write is left as it is, and the new best lives in memory only. When another
// copy holds the lock, or the write fails (a full card), the save waits for a later frame.
void writeScoreFile(int value) {
  if (!savePending || value > pendingValue) pendingValue = value;
  savePending = true;
  framesToNextTry = 0;
  retryScoreSave();
}

void retryScoreSave() {
  if (!savePending) return;
  if (framesToNextTry > 0) {
    framesToNextTry--;
    return;
  }
  if (attemptSave() == SaveFailed) framesToNextTry = FailedSaveRetryFrames;
}

bool finishScoreSave(int waitMs) {
  if (!savePending) return true;
  constexpr int StepMs = 10;
  SaveResult result = attemptSave();
  // Only a busy lock is worth waiting for: a folder that cannot be read stays so.
  for (int waited = 0; result == SaveWaitsForLock && lockSeen == LockBusy && waited < waitMs;
       waited += StepMs) {
    usleep(StepMs * 1000);
    result = attemptSave();
  }
  if (result == SaveMade) return true;
  savePending = false;
  failureSaid = false;
  const int value = pendingValue;
  if (result == SaveFailed) {
    std::fprintf(stderr, "quillbrine: the best score %d was not saved: %s\n", value,
                 std::strerror(failedError));
    return false;
  }
  const char* why = lockSeen == LockBusy
                        ? "another copy of the game held the score folder's lock"
                        : "the score folder cannot be read to lock it";
  std::string path;
  const std::string folder = scoreFolder(&path);
  int onDisk = 0;
  if (folder.empty()) {
    std::fprintf(stderr, "quillbrine: the best score %d was not saved: %s\n", value, why);
    return false;
  }
  if ((scoreOnDisk(path, onDisk) && onDisk >= value) || readKeptBests(folder).highest >= value)
    return true;
  const std::string kept = keepBeside(folder, value);
  if (kept.empty()) {
    std::fprintf(stderr, "quillbrine: the best score %d was not saved: %s, and no file could "
                         "be written beside the score file\n", value, why);
    return false;
  }
  std::fprintf(stderr, "quillbrine: %s, so the best score %d is kept in %s; the next start "
                       "takes it into the score file\n", why, value, kept.c_str());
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
