// mixcheck.cpp: plays the real game in real time through the game's own audio code, for
// capturing the mixer's output with SDL's disk audio driver, and counts the samples of such
// a capture that reached full scale. For checking the sound levels; never part of the game.
//
//   SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=mix.raw SDL_DISKAUDIODELAY=46
//       qb-mixcheck play SEED SECONDS HOME [FULL_FROM_LEVEL]
//   qb-mixcheck count mix.raw
//   qb-mixcheck stream TUNE.wav
//
// "play" reads the instructions at a reader's pace (the captain's voice typing over the menu
// music), then lets the autopilot play: trading (coins), sea fights (broadsides, splashes,
// hits). From FULL_FROM_LEVEL on (the first set of islands is 0) the sea is kept full of
// pirates, as the frame benchmark does.
// SDL_DISKAUDIODELAY=46 makes the disk driver take a 1,024-frame buffer every 46 ms, as a
// sound card at 22,050 Hz does, so effects overlap in the capture as they would be heard.
// "count" reads the capture as signed 16-bit little-endian samples.
// "stream" times what openAudio and the mixer do with a tune: the check and view at load, then
// the whole tune read through the view in the mixer's 4,096-byte pieces (converted to 22,050 Hz
// where the game converts it), with the peak resident memory.
#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/frame.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "input_sources.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/pacing.h"
#include "platform/soundview.h"
#include "platform/wavcheck.h"
#include "screens/flow.h"
#include "screens/screens.h"
#include "sea/ports.h"

constexpr int ReadingFrames = 45;        // frames a reader spends on a page (40 a second)
constexpr long BurstGapFrames = 1102;    // full-scale samples 50 ms apart start a new burst

static uint8_t keys[SDLK_LAST];
static long effectsPlayed[SoundEffectCount];
static int (*mixerPlayChunk)(int effect) = nullptr;

static const char* const effectNames[SoundEffectCount] = {
    "beep", "click", "shoot", "miss", "hit", "whirl",
    "gameover", "money", "nextlevel", "talk1", "talk2", "talk3"};

// Counts each effect on its way to the mixer.
static int countingPlayChunk(int effect) {
  if (effect >= 0 && effect < SoundEffectCount) effectsPlayed[effect]++;
  return mixerPlayChunk(effect);
}

// A button acts when it is let go: held on one frame, released on the next.
static void tapEvery(long frame, int period, int key) {
  if (frame % period == 0) keys[key] = 1;
}

static void chooseButtons(long frame, bool& instructionsRead) {
  std::memset(keys, 0, sizeof keys);
  if (GameState == MenuDialogue) {
    instructionsRead = true;
    tapEvery(frame, ReadingFrames, SDLK_LALT);
  } else if (GameState == TitleMenu && !instructionsRead) {
    tapEvery(frame, 4, menuCursor < 1 ? SDLK_DOWN : SDLK_LALT);
  } else {
    headlessInputSource("autopilot", frame, keys);
  }
}

static int play(unsigned seed, long seconds, const char* home, int fullFrom) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "qb-mixcheck: cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  keyState = keys;
  fillPalettes();
  saveDirectory = buildSaveDirectory(home);
  std::srand(seed);
  mixerPlayChunk = mixerPort.playChunk;
  mixerPort.playChunk = countingPlayChunk;

  bool instructionsRead = false;
  int busiest = 0;
  int topLevel = 0;
  const long frames = seconds * 40;
  for (long frame = 0; frame < frames; frame++) {
    uint32_t frameStart = SDL_GetTicks();
    chooseButtons(frame, instructionsRead);
    keepSeaFull(fullFrom);
    runFrame();
    if (frame > 1 && Mix_QuerySpec(nullptr, nullptr, nullptr)) {
      busiest = std::max(busiest, Mix_Playing(-1));
    }
    if (level > topLevel) topLevel = level;
    uint32_t now = SDL_GetTicks();
    int wait = frameWait(frameStart, now, SDL_GetTicks());
    if (wait > 0) SDL_Delay(uint32_t(wait));
  }
  releaseAudio();
  SDL_Quit();

  std::printf("played %ld frames, highest level %d, at most %d effects at once\n", frames,
              topLevel, busiest);
  for (int i = 0; i < SoundEffectCount; i++) std::printf("  %-10s %ld\n", effectNames[i],
                                                         effectsPlayed[i]);
  return 0;
}

static int count(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    std::fprintf(stderr, "qb-mixcheck: cannot read %s\n", path);
    return 1;
  }
  long samples = 0, fullScale = 0, bursts = 0, lastFull = -BurstGapFrames * 4;
  int loudest = 0;
  double sum = 0.0;
  unsigned char pair[2];
  while (std::fread(pair, 1, 2, file) == 2) {
    int sample = int16_t(uint16_t(pair[0] | pair[1] << 8));
    loudest = std::max(loudest, std::abs(sample));
    sum += double(sample) * sample;
    if (sample >= 32767 || sample == -32768) {
      fullScale++;
      if (samples - lastFull > 2 * BurstGapFrames) bursts++;  // two samples a frame
      lastFull = samples;
    }
    samples++;
  }
  std::fclose(file);
  std::printf("%s: %.1f s, peak %d, rms %.0f, full-scale samples %ld in %ld bursts\n", path,
              samples / 2 / 22050.0, loudest, samples ? std::sqrt(sum / samples) : 0.0,
              fullScale, bursts);
  return 0;
}

static bool readTune(void* source, uint64_t at, unsigned char* into, size_t length) {
  return pread(*static_cast<int*>(source), into, length, off_t(at)) == ssize_t(length);
}

static int stream(const char* path) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  CheckedWav wav;
  if (!openCheckedWav(path, WavMusic, wav)) {
    std::fprintf(stderr, "qb-mixcheck: %s: %s\n", path, wav.problem.c_str());
    return 1;
  }
  const SoundView view = makeSoundView(wav.format, 22050);
  const Clock::time_point loaded = Clock::now();
  static unsigned char piece[4096];
  const uint64_t size = soundViewBytes(view);
  for (uint64_t at = 0; at < size; at += sizeof piece)
    if (!readSoundView(view, at, piece, size_t(std::min<uint64_t>(sizeof piece, size - at)),
                       readTune, &wav.fd)) {
      std::fprintf(stderr, "qb-mixcheck: %s cannot be read\n", path);
      return 1;
    }
  const Clock::time_point played = Clock::now();
  close(wav.fd);
  const double seconds = double(view.frames) / view.rate;
  const double loadMs = std::chrono::duration<double, std::milli>(loaded - start).count();
  const double readMs = std::chrono::duration<double, std::milli>(played - loaded).count();
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s: %u Hz %u-bit %u channels, %.1f s of sound, %s\n"
              "load %.2f ms; streaming it all %.0f ms (%.3f ms per second of sound); "
              "peak resident %ld KB\n",
              path, wav.format.rate, wav.format.bits, wav.format.channels, seconds,
              view.converted ? "converted to 22,050 Hz while it streams" : "streamed as it is",
              loadMs, readMs, readMs / seconds, usage.ru_maxrss);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "count") == 0) return count(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "stream") == 0) return stream(argv[2]);
  if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "play") == 0) {
    return play(unsigned(std::atol(argv[2])), std::atol(argv[3]), argv[4],
                argc == 6 ? std::atoi(argv[5]) : 1000000);
  }
  std::fprintf(stderr,
               "usage: qb-mixcheck play SEED SECONDS HOME [FULL_FROM_LEVEL]\n"
               "       qb-mixcheck count CAPTURE.raw\n"
               "       qb-mixcheck stream TUNE.wav\n");
  return 2;
}
