// main.cpp: runs the real game frames without a display or pacing, with scripted
// buttons or a replay's, and dumps chosen frames as PNG pictures or an animated GIF. Used by
// tests, benchmarks and people.
#include <SDL.h>
#include <ftw.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/daily.h"
#include "game/frame.h"
#include "game/playback.h"
#include "game/recorder.h"
#include "game/replay.h"
#include "game/rules.h"
#include "game/track.h"
#include "sea/ghost.h"
#include "game/state.h"
#include "game/version.h"
#include "gfx/framebuffer.h"
#include "gfx/png.h"
#include "screens/flow.h"
#include "screens/score.h"
#include "sea/ports.h"
#include "sea/ships.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/input.h"
#include "gif.h"
#include "input_sources.h"

namespace {

// The exit status of a replay recorded under other rules (game/rules.h): not damaged, not
// forged, only another release's.
constexpr int RulesRefusedStatus = 4;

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
  bool haveHome = false;
  std::string inputSource;
  int fullSeaFrom = -1;   // from this level on, keep as many pirates at sea as it allows
  std::string hashFile;   // one line per frame: frame number and a hash of its picture
  bool present = true;    // present every frame on the dummy video mode, as the game does
  bool presentGiven = false;
  bool record = false;    // keep replays in the home as the game does
  std::string replayFile; // play this replay instead of a seed and scripted buttons
  bool verify = false;    // with a replay: fail unless the end agrees with the recording
  bool json = false;      // with --verify: the verdict as one JSON object, nothing else on stdout
  DayNumber daily = 0;    // --daily: every game of the session is that day's voyage
  bool sessionGiven = false;  // --seed, --frames, --input, --source or --home given
  std::string gifFile;
  long gifFrom = -1, gifTo = -1;  // -1: the game's first frame (replays) or 0; the last frame
  int gifScale = 1;
  std::string lastPictureFile, lastPicture2xFile;  // the last picture (the one hashed) as PNG
  std::string trackFile;  // with a replay: its game's ghost track, written as it plays
  std::string ghostFile;  // a track of the day sailed, raced in the presented window
  std::set<long> windowAt;  // frames whose presented window is written as PNG
};

uint8_t fakeKeys[SDLK_LAST] = {};
std::vector<HeldRange> ranges;
long currentFrame = 0;
Options options;
FILE* hashOut = nullptr;
Replay replay;
int32_t lastGold = 0;       // gold and picture hash at the end of the last frame
uint64_t lastHash = 0;
uint16_t lastPicture[ScreenWidth * ScreenHeight] = {};  // that picture, kept past the clear
bool endsAtGameOver = false; // the last frame run was the one in which the ship was lost
// A daily file is one game: the high-score card's A let go in frame 0 and its first game over
// in its last frame. Where its game began and was first lost (-1: not seen).
long gameBegan = -1;
long gameLost = -1;
int shipsLostBefore = 0;     // games lost before the frame being run
TrackWriter track;           // --track: a point after each frame from the game's first
int shipsLostAtStart = 0;    // games lost before the replay's game began

// Why a played daily file is not one game, or "" when it is (checked by --verify).
std::string notOneGame() {
  if (gameBegan != 0)
    return gameBegan < 0 ? "its game never starts (the high-score card's A is never let go)"
                         : "its game starts at frame " + std::to_string(gameBegan) +
                               ", not in frame 0 with the high-score card's A let go";
  if (gameLost >= 0 && gameLost < options.frames - 1)
    return "its game is over at frame " + std::to_string(gameLost) + " but the file runs on to " +
           "frame " + std::to_string(options.frames - 1);
  return "";
}

// The game's own length in frames: from its start to its first game over (or the file's end).
long gameFrames() {
  if (gameBegan < 0) return 0;
  return (gameLost >= 0 ? gameLost + 1 : options.frames) - gameBegan;
}

using Clock = std::chrono::steady_clock;
Clock::time_point workStart;
Clock::duration captureTime;   // this frame's dumping and hashing, left out of its time
std::vector<double> workMicros;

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

// Runs after the frame's own work and before the clear, so it sees the finished picture.
// It presents the picture as the game does and then keeps what was asked for.
void capture() {
  if (options.present) {
    followGhost();
    presentFrame();
  }
  if (options.windowAt.count(currentFrame) && SDL_GetVideoSurface()) {
    SDL_Surface* window = SDL_GetVideoSurface();
    char name[40];
    std::snprintf(name, sizeof name, "/window-%06ld.png", currentFrame);
    if (SDL_MUSTLOCK(window)) SDL_LockSurface(window);
    if (window->format->BytesPerPixel != 2 ||
        !writeWindowPng(options.outDir + name, static_cast<const uint8_t*>(window->pixels),
                        window->pitch, window->w, window->h))
      std::fprintf(stderr, "quillbrine-headless: cannot write %s%s\n", options.outDir.c_str(),
                   name);
    if (SDL_MUSTLOCK(window)) SDL_UnlockSurface(window);
  }
  const Clock::time_point start = Clock::now();
  if (hashOut)
    std::fprintf(hashOut, "%ld %016llx\n", currentFrame, (unsigned long long)pictureHash());
  if (options.dumpAt.count(currentFrame)) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06ld.png", currentFrame);
    if (!writePicturePng(options.outDir + name, frameBuffer, 1))
      std::fprintf(stderr, "quillbrine-headless: cannot write %s%s\n", options.outDir.c_str(),
                   name);
  }
  if (!options.gifFile.empty() && currentFrame >= options.gifFrom && currentFrame <= options.gifTo)
    addGifFrame(frameBuffer);
  // A check of a daily file stops at its first game over, so that frame's picture is its last;
  // it is taken here, as it is presented, before the frame buffer is cleared.
  const bool checkStopsHere = options.verify && !options.replayFile.empty() && replay.daily &&
                              gameLost < 0 && shipsLost != shipsLostBefore;
  if (currentFrame == options.frames - 1 || checkStopsHere) {
    lastGold = gold;
    lastHash = pictureHash();
    if (!options.lastPictureFile.empty() || !options.lastPicture2xFile.empty())
      std::memcpy(lastPicture, frameBuffer, sizeof lastPicture);
  }
  captureTime = Clock::now() - start;
}

// Whether anything reads this frame's picture: a verdict reads only the last one, so a
// verification draws no other unless it is asked to present, hash, dump or film it. Every
// other run draws every frame, as the game does. A daily check also ends at its game's first
// game over, hashing that frame: a ship is lost only after about 100 frames of sinking, so
// every frame that starts with the player's ship sunk is drawn.
bool pictureReadIn(long frame) {
  const bool checking = options.verify || !options.trackFile.empty();
  if (!checking || options.present || hashOut || frame == options.frames - 1) return true;
  if (replay.daily && GameState == AtSea && playerShip && playerShip->health <= 0) return true;
  if (options.dumpAt.count(frame)) return true;
  return !options.gifFile.empty() && frame >= options.gifFrom && frame <= options.gifTo;
}

void setKeysForFrame(long frame) {
  std::memset(fakeKeys, 0, sizeof fakeKeys);
  for (const HeldRange& held : ranges)
    if (frame >= held.first && frame <= held.last)
      for (int key : held.keys) fakeKeys[key] = 1;
  if (!options.inputSource.empty()) headlessInputSource(options.inputSource, frame, fakeKeys);
}

// The picture the last hash was taken of, at 1x and 2x, where asked; false when one cannot be
// written.
bool writeLastPicture() {
  for (const auto& [path, scale] : {std::pair<const std::string&, int>{options.lastPictureFile, 1},
                                    {options.lastPicture2xFile, 2}}) {
    if (path.empty() || writePicturePng(path, lastPicture, scale)) continue;
    std::fprintf(stderr, "quillbrine-headless: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// The track made during play, where asked; false when it cannot be written.
bool writeTrack() {
  if (options.trackFile.empty()) return true;
  const std::vector<uint8_t> bytes = finishTrack(track);
  FILE* out = std::fopen(options.trackFile.c_str(), "wb");
  bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out && std::fclose(out) != 0) written = false;
  if (!written)
    std::fprintf(stderr, "quillbrine-headless: cannot write %s: %s\n", options.trackFile.c_str(),
                 std::strerror(errno));
  return written;
}

int usage() {
  std::fprintf(stderr,
               "usage: quillbrine-headless [--version] [--rules] [--seed N] [--frames N] [--input FILE]\n"
               "       [--dump-at F1,F2,...] [--out DIR] [--home DIR] [--source NAME]\n"
               "       [--full-sea-from LEVEL] [--hash FILE] [--present yes|no]\n"
               "       [--record yes|no] [--daily YYYY-MM-DD]\n"
               "       [--gif OUT.gif [--from F] [--to F] [--scale N]]\n"
               "   or: quillbrine-headless --replay FILE [--verify [--json]] [--dump-at ...]\n"
               "       [--out DIR] [--present yes|no]\n"
               "       [--hash FILE] [--gif OUT.gif [--from F] [--to F] [--scale N]]\n"
               "       [--last-picture FILE.png] [--last-picture-2x FILE.png] [--track OUT]\n"
               "       [--ghost FILE.track] [--window-at F1,F2,...]\n");
  return 2;
}

// One JSON object on stdout from what the play produced: the day is the one the play sailed,
// the gold, frames and hash are those of the played end, the rules and version this runner's
// (a daily file of other rules is refused before play, so its rules are these).
void printVerdict(bool verified) {
  nlohmann::ordered_json verdict;
  verdict["verified"] = verified;
  verdict["daily"] = replay.daily ? nlohmann::ordered_json(dayText(replay.daily)) : nullptr;
  verdict["gameOver"] = endsAtGameOver;
  if (replay.daily) verdict["oneGame"] = notOneGame().empty();
  verdict["gold"] = int(lastGold);
  verdict["frames"] = replay.daily ? gameFrames() : options.frames;
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", (unsigned long long)lastHash);
  verdict["hash"] = hash;
  verdict["rules"] = GameRules;
  verdict["version"] = gameVersion();
  // Whatever the version text holds, the line stays valid JSON (a broken byte becomes U+FFFD).
  std::printf("%s\n",
              verdict.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

// 64 bits on every build: a 32-bit long (the ARM builds) would turn the seed limit into -1.
bool parseNumber(const char* text, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value >= 0 && errno != ERANGE;
}

// A count past what the runner can hold: one line and status 2, before anything is made.
int refused(const std::string& option, const char* value, const char* limit) {
  std::fprintf(stderr, "quillbrine-headless: %s %s: more than the runner takes (%s)\n",
               option.c_str(), value, limit);
  return 2;
}

// A run stopped by a signal while it writes a GIF removes the unfinished file, then ends by
// that signal as it would have.
void stopRemovingGif(int signal) {
  removeUnfinishedGif();
  std::signal(signal, SIG_DFL);
  raise(signal);  // delivered once this handler returns
}
void (*stopAction)(int) = SIG_DFL;  // what SIGINT, SIGTERM, SIGHUP and SIGQUIT do in the run
// A signal the runner was started with ignored (nohup, a background job's SIGINT) stays so.
void setStopAction() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction now = {};
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    std::signal(signal, stopAction);
  }
}

// --home's folder made as mkdir -p makes it, so a run never plays on with nowhere to save.
// False with errno when some part of it cannot be made.
bool makeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    struct stat info;
    if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (!part.empty() && stat(part.c_str(), &info) != 0) return false;
    if (!part.empty() && !S_ISDIR(info.st_mode)) {
      errno = ENOTDIR;
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

#ifndef __EMSCRIPTEN__
pid_t worker = 0;
void passOn(int signal) {
  if (worker > 0) kill(worker, signal);
}
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// Signals a limit sends (the CPU time's, a file's size, the hard limits' and a wall clock's
// SIGKILL): with --json such an end is told apart from a crash as status 3, "the machine could
// not run it".
bool limitSignal(int signal) { return signal == SIGXCPU || signal == SIGXFSZ || signal == SIGKILL; }

// A replay's scratch home is made inside a folder of this process's own, in $TMPDIR (or /tmp),
// and the run itself happens in a child, which dies with this process: however the child ends
// (finished, stopped by a signal, aborted by std::terminate after a failed allocation,
// crashed), this process removes the folder and ends with the child's status (128 + the
// signal's number for a signal; 3 with --json for a limit's signal). Only a SIGKILL of this
// process (alone or with its group) leaves the folder, in the caller's $TMPDIR for the caller
// to remove. -1 in the child, which goes on with the run; also -1 when no such folder can be
// made (the run then goes on unguarded and says why the scratch home cannot be made itself).
int guardScratchHome() {
  // The stopping signals wait until they can be passed on, so none leaves the folder behind.
  sigset_t stopping, before;
  sigemptyset(&stopping);
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&stopping, signal);
  sigprocmask(SIG_BLOCK, &stopping, &before);
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillbrine-replay-XXXXXX";
  const bool made = mkdtemp(&folder[0]) != nullptr;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t parent = getpid();
  worker = made ? fork() : -1;
  if (worker <= 0) {
    if (worker == 0) {
      // Killed with this process, never left running as an orphan; a parent already gone
      // before the request was made is caught by the check after it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(128 + SIGKILL);
      setenv("TMPDIR", folder.c_str(), 1);
    } else if (made) {
      rmdir(folder.c_str());
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return -1;
  }
  struct sigaction forward = {};
  forward.sa_handler = passOn;
  sigemptyset(&forward.sa_mask);
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(signal, &forward, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  int status = 0;
  while (waitpid(worker, &status, 0) < 0 && errno == EINTR) {
  }
  nftw(folder.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
  if (!WIFSIGNALED(status)) return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  const int signal = WTERMSIG(status);
  if (options.json && limitSignal(signal)) {
    std::fprintf(stderr, "quillbrine-headless: the replay's run was stopped by %s, a limit\n",
                 strsignal(signal));
    return 3;
  }
  return 128 + signal;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--version") {
      std::printf("Quillbrine %s\n", gameVersion());
      return 0;
    }
    // The number alone, for a board asking which of its runners plays a file's rules.
    if (arg == "--rules") {
      std::printf("%u\n", unsigned(GameRules));
      return 0;
    }
    if (arg == "--verify") {
      options.verify = true;
      continue;
    }
    if (arg == "--json") {
      options.json = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    long long number = 0;
    if (arg == "--seed" || arg == "--frames" || arg == "--input" || arg == "--source" ||
        arg == "--home" || arg == "--daily")
      options.sessionGiven = true;
    if (arg == "--seed" && parseNumber(value, number)) {
      if (number > (long long)UINT32_MAX) return refused(arg, value, "seeds are 0 to 4294967295");
      options.seed = unsigned(number);
    } else if (arg == "--frames" && parseNumber(value, number)) {
      // Every frame's time is kept for the summary: a day of play at most, as in a replay.
      if (number > (long long)ReplayMostFrames)
        return refused(arg, value, "at most 3456000 frames, a day at 40 a second");
      options.frames = long(number);
    } else if (arg == "--input") {
      options.inputFile = value;
    } else if (arg == "--dump-at") {
      std::stringstream list(value);
      std::string item;
      while (std::getline(list, item, ',')) {
        if (!parseNumber(item.c_str(), number)) return usage();
        if (number > LONG_MAX) return refused(arg, value, "a number past any count it can hold");
        options.dumpAt.insert(long(number));
      }
    } else if (arg == "--out") {
      options.outDir = value;
    } else if (arg == "--home") {
      options.home = value;
      options.haveHome = true;
    } else if (arg == "--full-sea-from" && parseNumber(value, number)) {
      if (number > INT_MAX) return refused(arg, value, "levels up to 2147483647");
      options.fullSeaFrom = int(number);
    } else if (arg == "--present" && (std::strcmp(value, "yes") == 0 ||
                                      std::strcmp(value, "no") == 0)) {
      options.present = std::strcmp(value, "yes") == 0;
      options.presentGiven = true;
    } else if (arg == "--daily") {
      options.daily = parseDay(value);
      if (!options.daily) {
        std::fprintf(stderr, "quillbrine-headless: --daily \"%s\": not a date (YYYY-MM-DD)\n",
                     value);
        return 2;
      }
    } else if (arg == "--hash") {
      options.hashFile = value;
    } else if (arg == "--source") {
      options.inputSource = value;
      if (!headlessInputSourceKnown(options.inputSource)) {
        std::fprintf(stderr, "quillbrine-headless: unknown input source \"%s\"\n", value);
        return 2;
      }
    } else if (arg == "--record" && (std::strcmp(value, "yes") == 0 ||
                                     std::strcmp(value, "no") == 0)) {
      options.record = std::strcmp(value, "yes") == 0;
    } else if (arg == "--last-picture") {
      options.lastPictureFile = value;
    } else if (arg == "--last-picture-2x") {
      options.lastPicture2xFile = value;
    } else if (arg == "--track") {
      options.trackFile = value;
    } else if (arg == "--ghost") {
      options.ghostFile = value;
    } else if (arg == "--window-at") {
      std::stringstream list(value);
      std::string item;
      while (std::getline(list, item, ',')) {
        if (!parseNumber(item.c_str(), number)) return usage();
        if (number > LONG_MAX) return refused(arg, value, "a number past any count it can hold");
        options.windowAt.insert(long(number));
      }
    } else if (arg == "--replay") {
      options.replayFile = value;
    } else if (arg == "--gif") {
      options.gifFile = value;
    } else if ((arg == "--from" || arg == "--to") && parseNumber(value, number)) {
      if (number > LONG_MAX) return refused(arg, value, "a number past any count it can hold");
      (arg == "--from" ? options.gifFrom : options.gifTo) = long(number);
    } else if (arg == "--scale" && parseNumber(value, number) && number >= 1) {
      if (number > 8) return refused(arg, value, "scales 1 to 8");
      options.gifScale = int(number);
    } else if (value[0] >= '0' && value[0] <= '9' && !parseNumber(value, number) && errno == ERANGE) {
      return refused(arg, value, "a number past any count it can hold");
    } else {
      return usage();
    }
  }
  const bool replaying = !options.replayFile.empty();
  if (replaying) {
    if (options.sessionGiven || options.record) {
      std::fprintf(stderr, "quillbrine-headless: a replay brings its own seed, day, buttons and "
                           "length; --seed, --frames, --input, --source, --home, --daily and "
                           "--record do not go with --replay\n");
      return 2;
    }
    std::string fault;
    if (!readReplay(options.replayFile, replay, fault)) {
      std::fprintf(stderr, "quillbrine-headless: %s: %s\n", options.replayFile.c_str(),
                   fault.c_str());
      return 2;
    }
    // Another release's game: not played, since these rules would play a different one.
    if (replay.daily && replay.rules != GameRules) {
      std::fprintf(stderr, "quillbrine-headless: %s: recorded with rules %u; this runner plays "
                           "rules %u\n", options.replayFile.c_str(), unsigned(replay.rules),
                   unsigned(GameRules));
      return RulesRefusedStatus;
    }
    options.frames = long(replay.gameEnd) + 1;
    // A check shows nobody its pictures: they are drawn (the last one is hashed) but not
    // presented, unless asked. Making a track alone is played as a check is: it reads no
    // picture.
    const bool checking = options.verify || !options.trackFile.empty();
    if (checking && !options.presentGiven) options.present = false;
    // Nor hears them: no sound device and no sound file (every sound silent, as without
    // files), which changes nothing the game decides.
    if (checking) soundWanted = false;
    beginTrack(track, replay.daily, GameRules);  // another rules' daily file was refused above
#ifndef __EMSCRIPTEN__
    const int guarded = guardScratchHome();
    if (guarded >= 0) return guarded;
#endif
  } else if (options.verify) {
    std::fprintf(stderr, "quillbrine-headless: --verify checks a replay; give one with --replay\n");
    return 2;
  } else if (!options.trackFile.empty()) {
    std::fprintf(stderr, "quillbrine-headless: --track is made from a replay; give one with "
                         "--replay\n");
    return 2;
  }
  if (!options.ghostFile.empty() || !options.windowAt.empty()) {
    const DayNumber day = replaying ? replay.daily : options.daily;
    if (!options.ghostFile.empty() && !day) {
      std::fprintf(stderr, "quillbrine-headless: --ghost races a daily voyage: give --daily or a "
                           "daily file to --replay\n");
      return 2;
    }
    if (!options.presentGiven || !options.present) {
      std::fprintf(stderr, "quillbrine-headless: --ghost and --window-at are seen in the presented "
                           "window: give --present yes\n");
      return 2;
    }
    Track ghost;
    std::string fault;
    // As in the game: a track that is not the day's is refused in one line, and the run goes on.
    if (options.ghostFile.empty()) {
    } else if (!readTrackFile(options.ghostFile, day, ghost, fault)) {
      std::fprintf(stderr, "quillbrine-headless: %s: %s; no ghost\n", options.ghostFile.c_str(),
                   fault.c_str());
    } else {
      raceGhost(std::move(ghost), ghostNameOf(options.ghostFile) + "'s ghost", -1);
      presentOverlay = drawGhostOver;
    }
  }
  if (options.json && !options.verify) {
    std::fprintf(stderr, "quillbrine-headless: --json gives the verdict of --verify\n");
    return 2;
  }
  if (!options.gifFile.empty()) {
    if (!gifWriterBuilt()) {
      std::fprintf(stderr, "quillbrine-headless: --gif: this runner was built without giflib\n");
      return 2;
    }
    if (options.gifFrom < 0) options.gifFrom = replaying ? long(replay.gameStart) : 0;
    if (options.gifTo < 0) options.gifTo = options.frames - 1;
    if (options.gifFrom > options.gifTo || options.gifTo >= options.frames) {
      std::fprintf(stderr, "quillbrine-headless: --gif: frames %ld to %ld are not among the %ld "
                           "frames run\n", options.gifFrom, options.gifTo, options.frames);
      return 2;
    }
    // A stopping signal waits while the file is made, so none can leave it behind.
    sigset_t stopping, before;
    sigemptyset(&stopping);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stopping, signal);
    sigprocmask(SIG_BLOCK, &stopping, &before);
    stopAction = stopRemovingGif;
    setStopAction();
    beginGif(options.gifFile, options.gifScale);
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }
  if (!options.inputFile.empty() && !readInputFile(options.inputFile)) return 1;
  if (options.haveHome && !makeFolders(options.home)) {
    std::fprintf(stderr, "quillbrine-headless: --home %s: cannot make the folder: %s\n",
                 options.home.c_str(), std::strerror(errno));
    return 2;
  }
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

  // With --json, 1 means the replay plays differently; a machine that cannot run it says 3.
  const int machineFault = options.json ? 3 : 1;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // SDL turns SIGINT and SIGTERM into quit events, which the runner never reads, and catches
  // SIGQUIT in its parachute: they stop it.
  // They wait while SDL starts, so one sent meanwhile is not swallowed by SDL's handler.
  sigset_t stopping, before;
  sigemptyset(&stopping);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stopping, signal);
  sigprocmask(SIG_BLOCK, &stopping, &before);
  const bool started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) == 0;
  setStopAction();  // SDL's own handlers go
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (!started) {
    std::fprintf(stderr, "quillbrine-headless: cannot start SDL: %s\n", SDL_GetError());
    return machineFault;
  }
  if (options.present && !openDisplay()) {
    std::fprintf(stderr, "quillbrine-headless: cannot open the video mode: %s\n", SDL_GetError());
    return machineFault;
  }
  keyState = fakeKeys;
  fillPalettes();
  if (replaying) {
    std::string reason;
    if (!startPlayback(replay, reason)) {
      std::fprintf(stderr, "quillbrine-headless: %s\n", reason.c_str());
      return machineFault;
    }
  } else {
    saveDirectory =
        buildSaveDirectory(options.haveHome ? options.home.c_str() : getenv("HOME"));
    std::srand(options.seed);
    dailyVoyage = options.daily;
    if (options.record) startRecording(options.seed, gameVersion());
  }
  presentHook = capture;
  workMicros.reserve(size_t(options.frames));

  for (currentFrame = 0; currentFrame < options.frames; currentFrame++) {
    if (replaying)
      feedPlaybackFrame(replay, uint32_t(currentFrame));
    else
      setKeysForFrame(currentFrame);
    keepSeaFull(options.fullSeaFrom);
    setPictureWanted(pictureReadIn(currentFrame));
    workStart = Clock::now();
    captureTime = {};
    shipsLostBefore = shipsLost;
    if (replaying && currentFrame == long(replay.gameStart)) shipsLostAtStart = shipsLost;
    runFrame();
    endsAtGameOver = shipsLost != shipsLostBefore;
    // Read after the frame, from the game's own records, so the track changes nothing.
    if (!options.trackFile.empty() && currentFrame >= long(replay.gameStart))
      addTrackPoint(track, playerTrackPoint(shipsLost != shipsLostAtStart));
    if (replaying && replay.daily) {
      if (gameBegan < 0 && GameState == AtSea) gameBegan = currentFrame;
      if (gameLost < 0 && endsAtGameOver) gameLost = currentFrame;
      // A check stops at the first game over: whatever follows it cannot be ranked.
      if (options.verify && gameLost == currentFrame && currentFrame < options.frames - 1) break;
    }
    workMicros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - workStart -
                                                                   captureTime)
                             .count());
  }

  std::vector<double> sorted = workMicros;
  std::sort(sorted.begin(), sorted.end());
  double mean = 0;
  for (double t : sorted) mean += t;
  if (!sorted.empty()) mean /= double(sorted.size());
  double p99 = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
  double worst = sorted.empty() ? 0 : sorted.back();
  if (!options.json)
    std::printf("frames %ld\n%s per frame (us): mean %.1f, p99 %.1f, max %.1f\n",
                options.frames, options.present ? "work and presentation" : "work", mean, p99,
                worst);
  if (hashOut) std::fclose(hashOut);
  if (!writeLastPicture() || !writeTrack()) return machineFault;
  // A score save waiting for another copy's lock (a shared --home) or a failed write: the run
  // fails when its best could not be kept anywhere, as when a replay it records is not written.
  int status = endFrames() ? 0 : 1;
  SDL_Quit();
  if (options.record && replaysNotSaved > 0) {
    std::fprintf(stderr, "quillbrine-headless: %d replay%s not saved (see above)\n",
                 replaysNotSaved, replaysNotSaved == 1 ? " was" : "s were");
    status = 1;
  }
  if (!options.gifFile.empty()) {
    std::string reason;
    if (!finishGif(reason)) {
      std::fprintf(stderr, "quillbrine-headless: cannot write %s: %s\n", options.gifFile.c_str(),
                   reason.c_str());
      status = 1;
    }
  }
  const std::string notOne = replaying && replay.daily && options.verify ? notOneGame() : "";
  if (!notOne.empty()) {
    endPlayback();
    std::fprintf(stderr, "quillbrine-headless: %s is not one daily game: %s\n",
                 options.replayFile.c_str(), notOne.c_str());
    if (options.json) printVerdict(false);
    return 2;
  }
  if (replaying && options.json) {
    endPlayback();
    const std::string difference = playbackDifference(replay, lastGold, lastHash);
    if (!difference.empty())
      std::fprintf(stderr, "quillbrine-headless: %s plays differently: %s\n",
                   options.replayFile.c_str(), difference.c_str());
    const bool verified = difference.empty();
    printVerdict(verified);
    return status != 0 ? status : verified ? 0 : 1;
  }
  if (replaying) {
    endPlayback();
    std::printf("replay %s: frame %ld, final gold %d, last picture hash %016llx\n",
                options.replayFile.c_str(), options.frames - 1, int(lastGold),
                (unsigned long long)lastHash);
    const std::string difference = playbackDifference(replay, lastGold, lastHash);
    if (options.verify && !difference.empty()) {
      std::fprintf(stderr, "quillbrine-headless: %s plays differently: %s\n",
                   options.replayFile.c_str(), difference.c_str());
      status = 1;
    } else if (options.verify) {
      std::printf("replay %s: verified (gold and last picture as recorded)\n",
                  options.replayFile.c_str());
    }
  }
  return status;
}
