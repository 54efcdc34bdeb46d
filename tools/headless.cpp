// headless.cpp: runs the real game frames without a display or pacing, with scripted
// buttons, and dumps chosen frames as PNG pictures. Used by tests, benchmarks and people.
#include <SDL.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/version.h"
#include "gfx/framebuffer.h"
#include "platform/display.h"
#include "platform/frame.h"
#include "platform/input.h"
#include "headless_input.h"

namespace {

// Both ends are included and frames count from 0: "10-12 A" holds A on frames 10, 11 and 12.
// Ranges may overlap, since setKeysForFrame applies each one that covers the frame.
struct HeldRange {
  long first;
  long last;
  std::vector<int> keys;
};

struct Options {
  unsigned seed = 1;
  long frames = 600;
  std::string inputFile;
  std::set<long> dumpAt;
  std::string outDir = ".";
  std::string home;
  // Tells "--home" given with an empty value from "--home" left out; only the latter makes main
  // use HOME from the environment.
  bool haveHome = false;
  std::string inputSource;
  int fullSeaFrom = -1;   // from this level on, keep as many pirates at sea as it allows
  std::string hashFile;   // one line per frame: frame number and a hash of its picture
  bool present = true;    // present every frame on the dummy video mode, as the game does
};

// main points keyState here, so the game reads these bytes as its keyboard. They are indexed by
// SDL key symbol.
uint8_t fakeKeys[SDLK_LAST] = {};
std::vector<HeldRange> ranges;
// Global because the presentation hook takes no arguments, and capture needs the number for hash
// lines and picture names.
long currentFrame = 0;
Options options;
FILE* hashOut = nullptr;

using Clock = std::chrono::steady_clock;
Clock::time_point workStart;
Clock::duration captureTime;   // this frame's dumping and hashing, left out of its time
std::vector<double> workMicros;

// Matches exactly, including case: "Up" is found, "up" gives -1, which readInputFile reports as an
// unknown button.
int keyOfName(const std::string& name) {
  static const struct {
    const char* name;
    int key;
  } names[] = {{"A", SDLK_LALT},       {"B", SDLK_LCTRL},   {"Up", SDLK_UP},
               {"Down", SDLK_DOWN},    {"Left", SDLK_LEFT}, {"Right", SDLK_RIGHT},
               {"Start", SDLK_RETURN}};
  for (const auto& n : names)
    if (name == n.name) return n.key;
  return -1;
}

// Reads lines such as "10-12 A Up # note" and appends one range for each. Stops at the first bad
// line with a message; earlier ranges stay in the list, but main then exits.
bool readInputFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "quillbrine-headless: cannot read input file %s\n", path.c_str());
    return false;
  }
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    lineNumber++;
    std::string text = line.substr(0, line.find('#'));
    std::istringstream words(text);
    std::string range;
    if (!(words >> range)) continue;  // blank or comment
    HeldRange held{};
    char dash = 0;
    std::istringstream r(range);
    // The range must be one word without spaces. The peek rejects leftovers, so "10-12x" fails, as
    // do "10", "-5-10" and "12-10"; "10-10" is a single frame.
    if (!(r >> held.first >> dash >> held.last) || dash != '-' || held.first < 0 ||
        held.last < held.first || r.peek() != EOF) {
      std::fprintf(stderr, "quillbrine-headless: %s line %d: bad frame range \"%s\"\n",
                   path.c_str(), lineNumber, range.c_str());
      return false;
    }
    std::string name;
    while (words >> name) {
      int key = keyOfName(name);
      if (key < 0) {
        std::fprintf(stderr,
                     "quillbrine-headless: %s line %d: unknown button \"%s\" (A B Up Down "
                     "Left Right Start)\n",
                     path.c_str(), lineNumber, name.c_str());
        return false;
      }
      held.keys.push_back(key);
    }
    if (held.keys.empty()) {
      std::fprintf(stderr, "quillbrine-headless: %s line %d: no button named\n", path.c_str(),
                   lineNumber);
      return false;
    }
    ranges.push_back(held);
  }
  return true;
}

// Builds the whole PNG in memory: 8-bit RGB rows, deflated by zlib into a single IDAT chunk. A
// picture that cannot be written is reported and skipped, and the run goes on.
void writePng(const std::string& path) {
  const int w = ScreenWidth, h = ScreenHeight;
  std::vector<uint8_t> raw;
  raw.reserve(size_t(h) * (1 + 3 * w));
  for (int y = 0; y < h; y++) {
    // PNG puts a filter type byte before each row; 0 means unfiltered. A row is thus 1 + 3 * w
    // bytes, as reserved above.
    raw.push_back(0);
    for (int x = 0; x < w; x++) {
      const Rgb8 c = rgbOf565(frameBuffer[y * w + x]);
      raw.insert(raw.end(), {c.r, c.g, c.b});
    }
  }
  // compressBound gives the largest size the result can need. compress2 then overwrites packedSize
  // with the real length, so the buffer is trimmed only after the call.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
  packed.resize(packedSize);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // PNG integers are big-endian, so the top byte goes first: 0x01020304 is written as 1, 2, 3, 4.
  auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(v >> s));
  };
  auto chunk = [&](const char* kind, const std::vector<uint8_t>& body) {
    put32(uint32_t(body.size()));
    // Taken after the length field, because a chunk's CRC covers its type and body but not its
    // length.
    size_t start = png.size();
    png.insert(png.end(), kind, kind + 4);
    png.insert(png.end(), body.begin(), body.end());
    put32(uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
  };
  // Width and height each fill only the last byte of a four-byte field, so this layout holds sizes
  // up to 255. The rest means 8 bits per channel, RGB, default compression and filtering, and no
  // interlacing.
  std::vector<uint8_t> header = {0, 0, 0, uint8_t(w), 0, 0, 0, uint8_t(h), 8, 2, 0, 0, 0};
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "quillbrine-headless: cannot write %s\n", path.c_str());
    return;
  }
  std::fwrite(png.data(), 1, png.size(), f);
  std::fclose(f);
}

// 64-bit FNV-1a over the picture's bytes: cheap, and two runs that draw the same frames
// print the same lines, so `cmp` on two hash files compares every frame of two builds.
uint64_t pictureHash() {
  uint64_t hash = 14695981039346656037ull;
  // Pixels are hashed in memory order, so hash files are comparable only between machines of the
  // same byte order.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(frameBuffer);
  for (size_t i = 0; i < sizeof(uint16_t) * ScreenWidth * ScreenHeight; i++) {
    // FNV-1a mixes the byte in before multiplying; swapping the two steps gives different hashes.
    // The product is meant to wrap at 64 bits.
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

// Runs after the frame's own work and before the clear, so it sees the finished picture.
// It presents the picture as the game does and then keeps what was asked for.
void capture() {
  // Done before the clock below is read, so presentation stays in the frame's measured time while
  // hashing and dumping are taken out.
  if (options.present) presentFrame();
  const Clock::time_point start = Clock::now();
  if (hashOut)
    std::fprintf(hashOut, "%ld %016llx\n", currentFrame, (unsigned long long)pictureHash());
  if (options.dumpAt.count(currentFrame)) {
    // Six digits at least, so frame 42 becomes "/frame-000042.png". Even a 19-digit number needs 7
    // + 19 + 4 characters and the terminator, 31 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06ld.png", currentFrame);
    writePng(options.outDir + name);
  }
  captureTime = Clock::now() - start;
}

// Call it once per frame, in order: the random source counts down its held buttons on each call.
// Clearing first releases the last frame's keys; the source then only adds to what the input file
// holds.
void setKeysForFrame(long frame) {
  std::memset(fakeKeys, 0, sizeof fakeKeys);
  for (const HeldRange& held : ranges)
    if (frame >= held.first && frame <= held.last)
      for (int key : held.keys) fakeKeys[key] = 1;
  if (!options.inputSource.empty()) headlessInputSource(options.inputSource, frame, fakeKeys);
}

int usage() {
  std::fprintf(stderr,
               "usage: quillbrine-headless [--version] [--seed N] [--frames N] [--input FILE]\n"
               "       [--dump-at F1,F2,...] [--out DIR] [--home DIR] [--source NAME]\n"
               "       [--full-sea-from LEVEL] [--hash FILE] [--present yes|no]\n");
  return 2;
}

// Accepts a whole non-negative decimal number: "12" passes, while "", "12x" and "-3" fail. value
// is overwritten even on failure.
bool parseNumber(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--version") {
      std::printf("Quillbrine %s\n", gameVersion());
      return 0;
    }
    // Every option but --version takes a value, so one at the end of the line is an error.
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    long number = 0;
    // A bad number makes this condition false, and the argument falls through the chain to the
    // final usage().
    if (arg == "--seed" && parseNumber(value, number)) {
      options.seed = unsigned(number);
    } else if (arg == "--frames" && parseNumber(value, number)) {
      options.frames = number;
    } else if (arg == "--input") {
      options.inputFile = value;
    } else if (arg == "--dump-at") {
      std::stringstream list(value);
      std::string item;
      // The set drops duplicates, so "10,20,20" dumps two frames. An empty item, as in "1,,2", is
      // refused.
      while (std::getline(list, item, ',')) {
        if (!parseNumber(item.c_str(), number)) return usage();
        options.dumpAt.insert(number);
      }
    } else if (arg == "--out") {
      options.outDir = value;
    } else if (arg == "--home") {
      options.home = value;
      options.haveHome = true;
    } else if (arg == "--full-sea-from" && parseNumber(value, number)) {
      options.fullSeaFrom = int(number);
    } else if (arg == "--present" && (std::strcmp(value, "yes") == 0 ||
                                      std::strcmp(value, "no") == 0)) {
      options.present = std::strcmp(value, "yes") == 0;
    } else if (arg == "--hash") {
      options.hashFile = value;
    } else if (arg == "--source") {
      options.inputSource = value;
      // Checked here because headlessInputSource does nothing for a name it does not know, and the
      // run would go on without those buttons.
      if (!headlessInputSourceKnown(options.inputSource)) {
        std::fprintf(stderr, "quillbrine-headless: unknown input source \"%s\"\n", value);
        return 2;
      }
    } else {
      return usage();
    }
  }
  if (!options.inputFile.empty() && !readInputFile(options.inputFile)) return 1;
  // Makes only the last directory of the path; its parent must exist. A directory that is already
  // there is fine.
  if (!options.dumpAt.empty() && mkdir(options.outDir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "quillbrine-headless: cannot create %s: %s\n", options.outDir.c_str(),
                 std::strerror(errno));
    return 1;
  }

  if (!options.hashFile.empty()) {
    hashOut = std::fopen(options.hashFile.c_str(), "w");
    if (!hashOut) {
      std::fprintf(stderr, "quillbrine-headless: cannot write %s: %s\n",
                   options.hashFile.c_str(), std::strerror(errno));
      return 1;
    }
  }

  // SDL picks its drivers during SDL_Init, so these must be set first. The 1 replaces a value
  // already in the environment.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "quillbrine-headless: cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  if (options.present && !openDisplay()) {
    std::fprintf(stderr, "quillbrine-headless: cannot open the video mode: %s\n", SDL_GetError());
    return 1;
  }
  keyState = fakeKeys;
  fillPalettes();
  saveDirectory = buildSaveDirectory(options.haveHome ? options.home.c_str() : getenv("HOME"));
  // Seeds std::rand only. The random input source has its own generator, seeded through
  // QB_INPUT_SEED.
  std::srand(options.seed);
  presentHook = capture;
  workMicros.reserve(size_t(options.frames));

  // Frames run from 0 to frames - 1, so with 600 frames a --dump-at of 600 writes nothing.
  for (currentFrame = 0; currentFrame < options.frames; currentFrame++) {
    // Input and the filling of the sea come before the clock starts, so the autopilot's searches
    // do not count as the game's work.
    setKeysForFrame(currentFrame);
    keepSeaFull(options.fullSeaFrom);
    workStart = Clock::now();
    // Reset each time, so a frame in which the hook does not run is not charged with the previous
    // frame's capture.
    captureTime = {};
    runFrame();
    workMicros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - workStart -
                                                                   captureTime)
                             .count());
  }

  std::vector<double> sorted = workMicros;
  std::sort(sorted.begin(), sorted.end());
  double mean = 0;
  for (double t : sorted) mean += t;
  if (!sorted.empty()) mean /= double(sorted.size());
  // Integer index into the ascending times: 600 frames give 594, which leaves five slower ones
  // above it; 100 frames give 99, the same as the maximum. With no frames all three figures are 0.
  double p99 = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
  double worst = sorted.empty() ? 0 : sorted.back();
  std::printf("frames %ld\n%s per frame (us): mean %.1f, p99 %.1f, max %.1f\n", options.frames,
              options.present ? "work and presentation" : "work", mean, p99, worst);
  if (hashOut) std::fclose(hashOut);
  SDL_Quit();
  return 0;
}
