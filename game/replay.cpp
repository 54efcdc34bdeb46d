// replay.cpp: the replay file's bytes (little-endian throughout), its checks, and the careful
// write that the recorder uses.
#include "game/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/daily.h"

namespace {

// The array holds exactly four characters and no closing zero, so the header writer copies Magic
// to Magic + 4 and the reader resumes at offset 4.
constexpr char Magic[4] = {'Q', 'B', 'R', 'P'};
// The largest file a replay can be; anything longer is refused before it is read whole.
constexpr size_t MostFileBytes = ReplayHeaderSize + ReplayVersionTextMost + ReplayDailySize +
                                 ReplayRulesSize +
                                 size_t(ReplayMostChanges) * ReplayChangeSize;
constexpr unsigned DailyFlag = 1;

// Appends the lowest bytes of value, least significant first: put(out, 300, 2) adds 2C 01. Higher
// bits are dropped silently, so the caller picks a width that fits.
void put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back(uint8_t(value >> (8 * i)));
}

// Reads fields in order and remembers the first one the file ends inside.
struct Reader {
  // Held by reference, so the vector must outlive the Reader.
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  const char* shortField = nullptr;

  // Once a field runs short, every later take returns 0 and moves nothing. A caller can therefore
  // read a run of fields and test shortField once, before trusting their values.
  uint64_t take(int count, const char* field) {
    if (shortField) return 0;
    // Subtracting is sound only while at stays within the size, which holds because at advances
    // only after this test and decodeReplay checks for four bytes before setting it to 4.
    if (bytes.size() - at < size_t(count)) {
      shortField = field;
      return 0;
    }
    uint64_t value = 0;
    for (int i = 0; i < count; i++) value |= uint64_t(bytes[at + size_t(i)]) << (8 * i);
    at += size_t(count);
    return value;
  }
};

// The arguments reach snprintf as unsigned long long, so formats must use %llu or %llx. Messages
// are cut at 255 characters.
std::string text(const char* format, unsigned long long a, unsigned long long b = 0,
                 unsigned long long c = 0) {
  char line[256];
  std::snprintf(line, sizeof line, format, a, b, c);
  return line;
}

}  // namespace

void appendReplayHeader(std::vector<uint8_t>& out, const Replay& replay, uint32_t changeCount) {
  out.insert(out.end(), Magic, Magic + 4);
  // Daily replays are written as version 3 and ordinary ones as version 1, which has no flags, day
  // or rules. Version 2 is only read.
  put(out, replay.daily ? 3 : 1, 2);
  // The length is stored in one byte, so ReplayVersionTextMost must not exceed 255; longer text is
  // cut, not refused.
  const size_t length = std::min(replay.gameVersion.size(), ReplayVersionTextMost);
  put(out, length, 1);
  out.insert(out.end(), replay.gameVersion.begin(), replay.gameVersion.begin() + long(length));
  put(out, replay.seed, 4);
  put(out, uint32_t(replay.startBest), 4);
  put(out, replay.gameStart, 4);
  put(out, replay.gameEnd, 4);
  put(out, uint32_t(replay.finalGold), 4);
  put(out, replay.pictureHash, 8);
  if (replay.daily) {
    put(out, DailyFlag, 1);
    put(out, replay.daily, 4);
    put(out, replay.rules, 4);
  }
  // Exactly this many appendChange records must follow, because decodeReplay refuses both missing
  // and leftover bytes. The header takes 39 bytes plus the version text, or 48 plus the text for a
  // daily replay.
  put(out, changeCount, 4);
}

void appendChange(std::vector<uint8_t>& out, ButtonChange change) {
  put(out, change.frame, 4);
  put(out, change.buttons, 2);
}

// Nothing is validated here: changes out of order or a daily replay with rules 0 are encoded as
// given, and only decodeReplay refuses them.
std::vector<uint8_t> encodeReplay(const Replay& replay) {
  std::vector<uint8_t> out;
  appendReplayHeader(out, replay, uint32_t(replay.changes.size()));
  for (const ButtonChange& change : replay.changes) appendChange(out, change);
  return out;
}

// On false, fault says why and replay may already be partly overwritten, so its fields count only
// after true.
bool decodeReplay(const std::vector<uint8_t>& bytes, Replay& replay, std::string& fault) {
  if (bytes.empty()) {
    fault = "empty file";
    return false;
  }
  Reader in{bytes};
  if (bytes.size() < 4 || std::memcmp(bytes.data(), Magic, 4) != 0) {
    fault = "not a Quillbrine replay (it does not start with \"QBRP\")";
    return false;
  }
  in.at = 4;
  const unsigned version = unsigned(in.take(2, "version"));
  // A file ending inside the version reads as 0; testing shortField first leaves that to the
  // truncation message below instead of blaming version 0.
  if (!in.shortField && (version == 0 || version > ReplayVersion)) {
    fault = version == 0 ? "version 0 does not exist"
                         : text("replay version %llu is newer than this game reads (%llu)",
                                version, ReplayVersion);
    return false;
  }
  const size_t textLength = size_t(in.take(1, "game version length"));
  if (!in.shortField && textLength > ReplayVersionTextMost) {
    fault = text("game version text of %llu characters (at most %llu)", textLength,
                 ReplayVersionTextMost);
    return false;
  }
  replay.gameVersion.clear();
  for (size_t i = 0; i < textLength; i++) {
    const char c = char(in.take(1, "game version text"));
    if (in.shortField) break;
    // Bytes above 127 fail whether char is signed or not: they are either negative, so below the
    // space, or greater than '~'.
    if (c < ' ' || c > '~') {
      fault = "game version text holds a byte that is not printable ASCII";
      return false;
    }
    replay.gameVersion += c;
  }
  replay.seed = uint32_t(in.take(4, "seed"));
  // Going through uint32_t brings back the sign: FF FF FF FF becomes -1.
  replay.startBest = int32_t(uint32_t(in.take(4, "starting best score")));
  replay.gameStart = uint32_t(in.take(4, "game start frame"));
  replay.gameEnd = uint32_t(in.take(4, "game end frame"));
  replay.finalGold = int32_t(uint32_t(in.take(4, "final gold")));
  replay.pictureHash = in.take(8, "picture hash");
  unsigned flags = 0;
  replay.daily = 0;
  replay.rules = 0;
  if (version >= 2) {
    flags = unsigned(in.take(1, "flags"));
    replay.daily = uint32_t(in.take(4, "day"));
    // Every version 2 file was recorded before the rules were numbered: rules 1.
    replay.rules = version >= 3 ? uint32_t(in.take(4, "rules")) : 1;
  }
  const uint32_t count = uint32_t(in.take(4, "button change count"));
  // Must come before the checks below, since a field past the end of the file reads as 0 and would
  // be reported as a wrong value.
  if (in.shortField) {
    fault = std::string("the file ends inside the ") + in.shortField;
    return false;
  }
  if (version >= 3 && replay.rules == 0) {
    fault = "rules 0 do not exist (a daily replay's rules start at 1)";
    return false;
  }
  if (flags & ~DailyFlag) {
    fault = text("flags 0x%02llx hold bits this game does not know", flags);
    return false;
  }
  if ((flags & DailyFlag) && !realDay(replay.daily)) {
    fault = text("a daily voyage of day %llu, which is no date (YYYYMMDD)", replay.daily);
    return false;
  }
  if (version >= 2 && !(flags & DailyFlag)) {
    fault = replay.daily ? text("day %llu given but the daily flag is not set", replay.daily)
                         : text("a version %llu replay holds a daily game, but the daily "
                                "flag is not set", version);
    return false;
  }
  // One game from its first frame (the high-score card's A), seeded with its day.
  if (version >= 2 && (replay.gameStart != 0 || replay.seed != daySeed(replay.daily))) {
    fault = text("a daily replay holds one game from its first frame with the day's seed; this "
                 "one starts at frame %llu with seed %llu (a whole session, as earlier builds "
                 "wrote)",
                 replay.gameStart, replay.seed);
    return false;
  }
  // Frames count from 0, so a session of ReplayMostFrames frames ends at ReplayMostFrames - 1.
  if (replay.gameEnd >= ReplayMostFrames) {
    fault = text("end frame %llu is past the longest session a replay holds (%llu frames)",
                 replay.gameEnd, ReplayMostFrames);
    return false;
  }
  if (replay.gameStart > replay.gameEnd) {
    fault = text("the game starts at frame %llu, after its end frame %llu", replay.gameStart,
                 replay.gameEnd);
    return false;
  }
  if (count > ReplayMostChanges) {
    fault = text("%llu button changes, more than a replay holds (%llu)", count,
                 ReplayMostChanges);
    return false;
  }
  const size_t left = bytes.size() - in.at;
  // Checked before the reserve, so a false count cannot ask for more memory than the file
  // justifies. At 6 bytes each, 3 changes need 18: 17 left fails here and 20 left fails in the
  // next check.
  if (size_t(count) * ReplayChangeSize > left) {
    fault = text("it counts %llu button changes but holds only %llu bytes of them (%llu each)",
                 count, left, ReplayChangeSize);
    return false;
  }
  if (left > size_t(count) * ReplayChangeSize) {
    fault = text("%llu bytes after the last of its %llu button changes",
                 left - size_t(count) * ReplayChangeSize, count);
    return false;
  }
  replay.changes.clear();
  replay.changes.reserve(count);
  for (uint32_t i = 0; i < count; i++) {
    ButtonChange change;
    change.frame = uint32_t(in.take(4, "button change"));
    change.buttons = uint16_t(in.take(2, "button change"));
    // Frames must strictly rise, so a frame has at most one change; the first has nothing to be
    // compared with.
    if (i > 0 && change.frame <= replay.changes.back().frame) {
      fault = text("button change %llu (frame %llu) does not come after frame %llu", i,
                   change.frame, replay.changes.back().frame);
      return false;
    }
    // A change in the end frame itself is accepted, because that frame was played too.
    if (change.frame > replay.gameEnd) {
      fault = text("button change %llu (frame %llu) is after the end frame %llu", i,
                   change.frame, replay.gameEnd);
      return false;
    }
    if (change.buttons & ~ReplayButtonBits) {
      fault = text("button change %llu holds bits 0x%04llx outside the twelve buttons", i,
                   change.buttons & ~ReplayButtonBits);
      return false;
    }
    replay.changes.push_back(change);
  }
  return true;
}

bool readReplay(const std::string& path, Replay& replay, std::string& fault) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    fault = std::string("cannot open it: ") + std::strerror(errno);
    return false;
  }
  // The buffer starts at the file's own size (a byte more, to see its end) and grows only
  // for a file that turns out longer; one byte more than the largest replay tells a file that
  // is too long.
  struct stat info {};
  // For a 1000-byte file the buffer is 1001, so one read returning 1000 already shows the end. An
  // unknown or zero size starts at 4096.
  size_t room = fstat(fileno(file), &info) == 0 && info.st_size > 0
                    ? std::min(size_t(info.st_size), MostFileBytes) + 1
                    : 4096;
  std::vector<uint8_t> bytes(room);
  size_t got = 0;
  for (;;) {
    got += std::fread(bytes.data() + got, 1, bytes.size() - got, file);
    // A short read means the end or an error, told apart by ferror below; a full buffer of
    // MostFileBytes + 1 means the file is too long.
    if (got < bytes.size() || bytes.size() > MostFileBytes) break;
    bytes.resize(std::min(bytes.size() * 2, MostFileBytes + 1));
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    fault = "cannot read it";
    return false;
  }
  if (got > MostFileBytes) {
    fault = text("longer than any replay (at most %llu bytes)", MostFileBytes);
    return false;
  }
  bytes.resize(got);
  return decodeReplay(bytes, replay, fault);
}

// The bytes go to a temporary file that is renamed over path only once complete, so a failed write
// leaves the earlier file as it was. The folder must already exist.
bool writeFileSafely(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string& reason) {
  const std::string temporary = path + ".tmp";
  // Whatever an interrupted write left under the temporary name goes first.
  std::remove(temporary.c_str());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  // write may accept only part of the bytes, so the loop continues from done, and an interrupted
  // call is retried.
  while (done < bytes.size()) {
    ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += size_t(wrote);
  }
  // EIO stands in when errno is zero, so an incomplete file cannot pass as success.
  int error = done == bytes.size() ? 0 : (errno ? errno : EIO);
  // Flushed before the rename; otherwise a power cut could leave the final name on contents that
  // never reached the disk.
  if (!error && fsync(fd) != 0) error = errno;
  // The descriptor is closed even after an error, and the first error is the one reported.
  if (close(fd) != 0 && !error) error = errno;
  if (!error && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    std::remove(temporary.c_str());
    reason = std::strerror(error);
    return false;
  }
  // The folder is flushed too, so the rename survives a power cut; nothing else is.
  const size_t slash = path.rfind('/');
  // The slash is kept, so a file directly under the root gives "/" and not an empty name.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened or flushed does not turn the result false, as the renamed file
  // is already in place.
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return true;
}
