// wavcheck.cpp: opens a sound file without blocking and accepts it only when SDL's WAV
// loaders are sure to load it; called by openAudio for each effect and music track.
#include "platform/wavcheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr uint64_t MostEffectBytes = 512 * 1024;       // a whole effect is read into memory
constexpr uint32_t MostEffectSeconds = 6;              // about 0.5 MB each once mixed at 22,050 Hz
constexpr uint64_t MostMusicBytes = 64 * 1024 * 1024;  // streamed; keeps offsets far from 2 GB
constexpr size_t MostHeadBytes = 64 * 1024;            // the chunks in front of the sound data
constexpr uint64_t ShortestTuneParts = 10;            // a tune lasts at least 1/10 s
constexpr uint32_t LowestRate = 8000, HighestRate = 48000;  // Hz

uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

// A chunk's tag as text for a message: bytes that are not printable become '?'.
std::string tagText(const unsigned char* p) {
  std::string tag = "\"";
  for (int i = 0; i < 4; i++) tag += (p[i] >= 0x20 && p[i] < 0x7f) ? char(p[i]) : '?';
  return tag + "\"";
}

std::string systemError(const char* what) { return std::string(what) + " (" + std::strerror(errno) + ")"; }

// Reads exactly length bytes from offset; false on an error or a file that ended early.
bool readAt(int fd, unsigned char* into, size_t length, off_t offset) {
  while (length > 0) {
    ssize_t got = pread(fd, into, length, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    length -= size_t(got);
    offset += got;
  }
  return true;
}

}  // namespace

// The chunks are walked exactly as SDL's two loaders walk them: from offset 12, with no pad
// byte after a chunk of odd size, the format chunk first (only "fact" and "LIST" chunks may come
// before it) and then on to the data chunk. Both loaders read every chunk before the data into
// memory, trust every size they read and, on some faults, free memory twice or seek for ever;
// the converter divides by the rate and the channel count. So what passes here is exactly what
// they handle, and nothing else reaches them.
std::string wavFault(const unsigned char* head, size_t headLength, uint64_t fileSize, WavUse use,
                     WavFormat* format) {
  if (headLength > fileSize) headLength = size_t(fileSize);
  if (use == WavMusic && headLength > MostHeadBytes) headLength = MostHeadBytes;
  if (headLength < 12) return "too short for a WAV header";
  if (std::memcmp(head, "RIFF", 4) != 0) return "no RIFF tag at its start";
  if (std::memcmp(head + 8, "WAVE", 4) != 0) return "not a WAVE file";
  const uint32_t riffSize = le32(head + 4);
  if (riffSize < 4 || riffSize > fileSize - 8) return "its RIFF size runs past the end of the file";
  const std::string tooFar = "more than 64 KiB of chunks before the sound data";
  bool formatSeen = false;
  uint32_t channels = 0, rate = 0, bits = 0;
  uint64_t at = 12;
  for (;;) {
    if (at + 8 > fileSize) return "no data chunk (it ends at byte " + std::to_string(at) + ")";
    if (at + 8 > headLength) return tooFar;
    const unsigned char* chunk = head + at;
    const uint64_t size = le32(chunk + 4);
    const uint64_t body = at + 8;
    const std::string tag = tagText(chunk);
    if (size > fileSize - body) return "the " + tag + " chunk runs past the end of the file";
    const bool isData = std::memcmp(chunk, "data", 4) == 0;
    // Zero-length chunks make both loaders fail their read, and one of them then frees twice.
    if (size == 0) return "an empty " + tag + " chunk";
    if (!isData && body + size > headLength) return tooFar;
    if (!formatSeen) {
      if (std::memcmp(chunk, "fmt ", 4) == 0) {
        if (size < 16) return "its fmt chunk is shorter than 16 bytes";
        const unsigned char* fields = head + body;
        if (le16(fields) != 1) return "not plain PCM (format " + std::to_string(le16(fields)) + ")";
        channels = le16(fields + 2);
        rate = le32(fields + 4);
        bits = le16(fields + 14);
        if (channels < 1 || channels > 2)
          return std::to_string(channels) + " channels (1 or 2 are played)";
        if (rate < LowestRate || rate > HighestRate)
          return "a sample rate of " + std::to_string(rate) + " Hz (8,000 to 48,000 are played)";
        if (bits != 8 && bits != 16)
          return std::to_string(bits) + "-bit samples (8 or 16 are played)";
        formatSeen = true;
      } else if (std::memcmp(chunk, "fact", 4) != 0 && std::memcmp(chunk, "LIST", 4) != 0) {
        return "a " + tag + " chunk before its fmt chunk";
      }
    } else if (isData) {
      const uint64_t frames = size / (channels * bits / 8);
      if (frames == 0) return "less than one sample in its data chunk";
      if (use == WavEffect && frames > uint64_t(MostEffectSeconds) * rate)
        return "longer than " + std::to_string(MostEffectSeconds) + " seconds";
      // The mixer starts a looping tune again inside the same buffer each time it runs out,
      // one call deeper each time: a tune of a few samples would nest a thousand deep.
      if (use == WavMusic && frames * ShortestTuneParts < rate)
        return "a tune shorter than a tenth of a second";
      if (format) *format = {channels, rate, bits, body, frames};
      return std::string();
    }
    at = body + size;
  }
}

bool openCheckedWav(const char* path, WavUse use, CheckedWav& wav) {
  wav = CheckedWav();
  // Without blocking: a FIFO would otherwise wait for a writer that never comes.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) wav.problem = systemError("cannot be opened");
    return false;
  }
  struct stat info;
  const uint64_t most = use == WavEffect ? MostEffectBytes : MostMusicBytes;
  if (fstat(fd, &info) != 0) {
    wav.problem = systemError("cannot be examined");
  } else if (!S_ISREG(info.st_mode)) {
    wav.problem = "not a regular file";
  } else if (uint64_t(info.st_size) > most) {
    wav.problem = "larger than " + std::to_string(most / 1024) + " KiB";
  } else {
    const uint64_t size = uint64_t(info.st_size);
    const size_t head = use == WavEffect ? size_t(size) : size_t(std::min<uint64_t>(size, MostHeadBytes));
    wav.bytes.resize(head);
    errno = 0;
    if (!readAt(fd, wav.bytes.data(), head, 0))
      wav.problem = errno ? systemError("cannot be read") : "shorter than it was a moment ago";
    else
      wav.problem = wavFault(wav.bytes.data(), head, size, use, &wav.format);
  }
  if (!wav.problem.empty() || use == WavEffect) {
    close(fd);
    if (!wav.problem.empty()) wav.bytes.clear();
    return wav.problem.empty();
  }
  wav.bytes.clear();  // the mixer reads the music itself, from the start
  wav.fd = fd;
  return true;
}
