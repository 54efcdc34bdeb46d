// mix_test.cpp: what the player hears, captured from the real mixer through the game's own
// loading with SDL's disk audio driver: a 1,000 Hz tone at every accepted rate comes out at
// 1,000 Hz and its own length, as an effect and as music, and tunes whose data chunk ends in a
// cut-off sample frame loop cleanly pass after pass.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"

namespace {

// The mixer's own seam, kept before any test swaps it (it is constant-initialised).
const MixerPort realMixer = mixerPort;
constexpr double MixRate = 22050;   // what openAudio asks for
constexpr double Pi = 3.14159265358979323846;

using Bytes = std::vector<unsigned char>;

void put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}

// A WAV of `frames` frames: left carries a 1,000 Hz tone at half scale for toneSeconds and then
// silence; right (when stereo) the same, or silence when leftOnly. extraBytes come after the
// last whole frame inside the data chunk.
Bytes toneWav(uint32_t rate, uint32_t channels, uint32_t bits, uint64_t frames, double toneSeconds,
              bool leftOnly, uint32_t extraBytes = 0) {
  const uint32_t frameBytes = channels * bits / 8;
  const uint32_t dataBytes = uint32_t(frames * frameBytes + extraBytes);
  Bytes b = {'R', 'I', 'F', 'F'};
  put32(b, 36 + dataBytes + (dataBytes & 1));
  for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
  put32(b, 16);
  put16(b, 1);
  put16(b, channels);
  put32(b, rate);
  put32(b, rate * frameBytes);
  put16(b, frameBytes);
  put16(b, bits);
  for (char c : std::string("data")) b.push_back(uint8_t(c));
  put32(b, dataBytes);
  for (uint64_t i = 0; i < frames; i++) {
    const double t = double(i) / rate;
    const double v = t < toneSeconds ? 0.5 * std::sin(2 * Pi * 1000 * t) : 0;
    for (uint32_t c = 0; c < channels; c++) {
      const double x = (c == 1 && leftOnly) ? 0 : v;
      if (bits == 8) b.push_back(uint8_t(128 + std::lround(x * 127)));
      else put16(b, uint32_t(uint16_t(int16_t(std::lround(x * 32767)))));
    }
  }
  for (uint32_t i = 0; i < extraBytes; i++) b.push_back(0xff);
  if (dataBytes & 1) b.push_back(0);  // RIFF's pad byte after an odd chunk
  return b;
}

struct Capture {
  bool opened = false;  // SDL's disk driver was there and the mixer opened
  std::vector<int> left, right;
};

// Starts the game's audio in a fresh folder whose data/ holds `files`, plays Beep when asked,
// and keeps `seconds` of the mixer's output from then on.
Capture capture(const std::vector<std::pair<std::string, Bytes>>& files, bool beep,
                double seconds) {
  char pattern[] = "/tmp/qb-mix-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  mkdir((dir + "/data").c_str(), 0700);
  for (const auto& file : files)
    std::ofstream(dir + "/data/" + file.first, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.second.data()), std::streamsize(file.second.size()));
  const std::string raw = dir + "/mix.raw";
  char here[4096];
  EXPECT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(chdir(dir.c_str()), 0);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  mixerPort = realMixer;
  musicEnabled = 1;
  sfxEnabled = 1;
  currentTrack = NoTrack;
  SDL_InitSubSystem(SDL_INIT_AUDIO);
  openAudio();
  Capture got;
  got.opened = Mix_QuerySpec(nullptr, nullptr, nullptr) != 0;
  struct stat info = {};
  stat(raw.c_str(), &info);
  // The disk driver writes as fast as it can, silence too while the files load: the capture
  // runs `seconds` past the moment the tune has started or the effect is played.
  const off_t start = beep ? info.st_size : 0;
  if (beep) playSound(Beep);
  const off_t wanted = info.st_size + off_t(seconds * MixRate) * 4 + 65536;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (stat(raw.c_str(), &info) == 0 && info.st_size < wanted &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Mix_HaltMusic();
  releaseAudio();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  currentTrack = NoTrack;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_EQ(chdir(here), 0);

  std::ifstream in(raw, std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::system(("rm -rf '" + dir + "'").c_str());
  for (size_t at = size_t(start); at + 4 <= bytes.size() && at < size_t(wanted); at += 4) {
    got.left.push_back(int16_t(uint16_t(bytes[at] | bytes[at + 1] << 8)));
    got.right.push_back(int16_t(uint16_t(bytes[at + 2] | bytes[at + 3] << 8)));
  }
  return got;
}

// A sounding stretch of the capture: where it starts and ends (frames) and its pitch.
struct Tone {
  long first = -1, last = -1;
  double hertz = 0;
  double seconds() const { return (last - first + 1) / MixRate; }
};

// The first stretch of sound from frame `from` on that lasts until `quiet` frames of near
// silence; its pitch from the rising zero crossings inside it.
Tone findTone(const std::vector<int>& s, long from = 0, long quiet = 2205) {
  Tone tone;
  const int loud = 16384 / 4;
  long i = from;
  while (i < long(s.size()) && std::abs(s[size_t(i)]) < loud) i++;
  if (i >= long(s.size())) return tone;
  // Back to the zero crossing before the first loud sample: the tone starts there.
  while (i > from && std::abs(s[size_t(i - 1)]) > 64) i--;
  tone.first = i;
  long lastLoud = i;
  for (long j = i; j < long(s.size()) && j - lastLoud < quiet; j++)
    if (std::abs(s[size_t(j)]) > 64) lastLoud = j;
  tone.last = lastLoud;
  long firstRise = -1, lastRise = -1, rises = 0;
  for (long j = tone.first + 1; j <= tone.last; j++)
    if (s[size_t(j - 1)] < 0 && s[size_t(j)] >= 0) {
      const double at = (j - 1) + double(-s[size_t(j - 1)]) / (s[size_t(j)] - s[size_t(j - 1)]);
      if (firstRise < 0) firstRise = long(at * 1000);
      lastRise = long(at * 1000);
      rises++;
    }
  if (rises > 1) tone.hertz = (rises - 1) * MixRate / ((lastRise - firstRise) / 1000.0);
  return tone;
}

const uint32_t acceptedRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

TEST(Mix, ToneEffectsComeOutAtTheirPitchAndLengthAtEveryRate) {
  for (uint32_t rate : acceptedRates) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    const Capture mix = capture({{"beep.wav", toneWav(rate, 1, 16, rate, 1.0, false)}}, true, 1.5);
    const Tone tone = findTone(mix.left);
    if (!mix.opened) GTEST_SKIP() << "SDL's disk audio driver cannot be opened here";
    ASSERT_GE(tone.first, 0) << "nothing was heard";
    EXPECT_NEAR(tone.hertz, 1000, 10);
    EXPECT_NEAR(tone.seconds(), 1.0, 0.01);
    std::printf("effect at %5u Hz: %.2f Hz for %.4f s\n", rate, tone.hertz, tone.seconds());
  }
}

TEST(Mix, ToneMusicComesOutAtItsPitchAndLengthAtEveryRateAndLoops) {
  for (uint32_t rate : acceptedRates) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    // One second of tone, one of silence, played over and over.
    const Capture mix =
        capture({{"menu.wav", toneWav(rate, 2, 8, 2 * rate, 1.0, false)}}, false, 4.5);
    const Tone tone = findTone(mix.left);
    if (!mix.opened) GTEST_SKIP() << "SDL's disk audio driver cannot be opened here";
    ASSERT_GE(tone.first, 0) << "nothing was heard";
    EXPECT_NEAR(tone.hertz, 1000, 10);
    EXPECT_NEAR(tone.seconds(), 1.0, 0.01);
    const Tone again = findTone(mix.left, tone.last + 1);
    ASSERT_GE(again.first, 0) << "the tune did not loop";
    EXPECT_NEAR((again.first - tone.first) / MixRate, 2.0, 0.02);
    EXPECT_NEAR(again.hertz, 1000, 10);
    std::printf("music at %5u Hz: %.2f Hz for %.4f s, again after %.4f s\n", rate, tone.hertz,
                tone.seconds(), (again.first - tone.first) / MixRate);
  }
}

// A data chunk that ends in part of a frame: the mixer once read every second pass one byte
// off its frames (full-scale noise in 16 bits, swapped channels in 8-bit stereo).
TEST(Mix, TunesWithACutOffLastFrameLoopOnWholeFrames) {
  const struct {
    uint32_t channels, bits, extra;
  } cases[] = {{2, 16, 1}, {2, 16, 3}, {1, 16, 1}, {2, 8, 1}};
  for (const auto& c : cases) {
    for (uint32_t rate : {22050u, 16000u}) {
      SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) +
                   " bits, " + std::to_string(c.extra) + " bytes more, " + std::to_string(rate) +
                   " Hz");
      // A quarter second of tone on the left only, looped: eight passes and more are heard.
      const uint64_t frames = rate / 4;
      const Capture mix = capture(
          {{"menu.wav", toneWav(rate, c.channels, c.bits, frames, 1.0, true, c.extra)}}, false,
          4.0);
      const Tone tone = findTone(mix.left);
      if (!mix.opened) GTEST_SKIP() << "SDL's disk audio driver cannot be opened here";
    ASSERT_GE(tone.first, 0) << "nothing was heard";
      int loudest = 0, loudestRight = 0;
      for (size_t i = size_t(tone.first); i < mix.left.size(); i++) {
        loudest = std::max(loudest, std::abs(mix.left[i]));
        loudestRight = std::max(loudestRight, std::abs(mix.right[i]));
      }
      EXPECT_LT(loudest, 16384 * 11 / 10) << "noise past the tone's level";
      EXPECT_GT(loudest, 16384 * 9 / 10);
      if (c.channels == 2) {
        EXPECT_LT(loudestRight, 400) << "the tone reached the right channel";
      }
      EXPECT_GE(long(mix.left.size()) - tone.first, long(2.0 * MixRate)) << "fewer than 8 passes";
    }
  }
}

}  // namespace
