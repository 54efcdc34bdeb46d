// soundview_test.cpp: the WAV handed to the mixer for a checked sound: which rates the game
// converts, whole frames only, the file's own bytes when it is not converted, a linear ramp
// converted exactly, and the same bytes however the mixer slices its reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/soundview.h"

namespace {

using Bytes = std::vector<unsigned char>;

bool readBytes(void* source, uint64_t at, unsigned char* into, size_t length) {
  const Bytes& bytes = *static_cast<Bytes*>(source);
  if (at > bytes.size() || length > bytes.size() - at) return false;
  std::memcpy(into, bytes.data() + at, length);
  return true;
}

Bytes wholeView(const SoundView& view, Bytes& file) {
  Bytes out(size_t(soundViewBytes(view)));
  EXPECT_TRUE(readSoundView(view, 0, out.data(), out.size(), readBytes, &file));
  return out;
}

int sample16(const Bytes& b, size_t at) { return int16_t(uint16_t(b[at] | b[at + 1] << 8)); }

TEST(SoundView, OnlyRatesThatAreNotPowerOfTwoMultiplesAreConverted) {
  const struct {
    uint32_t rate;
    bool mixerTakes;
  } cases[] = {{11025, true}, {22050, true}, {44100, true}, {8000, false}, {16000, false},
               {32000, false}, {48000, false}, {22051, false}, {12000, false}};
  for (const auto& c : cases) EXPECT_EQ(mixerTakesRate(c.rate, 22050), c.mixerTakes) << c.rate;
  EXPECT_TRUE(mixerTakesRate(48000, 48000));
  EXPECT_TRUE(mixerTakesRate(24000, 48000));
}

TEST(SoundView, UnconvertedSoundIsTheFilesWholeFrames) {
  // 16-bit stereo at 44,100 Hz, 10 frames and 3 bytes of a cut-off frame, data at byte 60.
  Bytes file(60 + 43);
  for (size_t i = 0; i < file.size(); i++) file[i] = uint8_t(i * 7);
  const SoundView view = makeSoundView({2, 44100, 16, 60, 10}, 22050);
  EXPECT_FALSE(view.converted);
  const Bytes out = wholeView(view, file);
  ASSERT_EQ(out.size(), 44u + 40u);
  EXPECT_EQ(std::memcmp(out.data(), "RIFF", 4), 0);
  EXPECT_EQ(out[40] | out[41] << 8, 40);                         // data length: whole frames
  EXPECT_EQ(out[24] | out[25] << 8 | out[26] << 16, 44100);      // rate
  EXPECT_EQ(Bytes(out.begin() + 44, out.end()), Bytes(file.begin() + 60, file.begin() + 100));
}

TEST(SoundView, ConvertedRampIsExactAndReadsAgreeHoweverSliced) {
  // A mono 8-bit ramp at 8,000 Hz and a 16-bit stereo one at 48,000 Hz: linear interpolation
  // puts every converted sample on the ramp.
  const struct {
    uint32_t channels, bits, rate;
  } cases[] = {{1, 8, 8000}, {2, 16, 48000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const uint32_t frames = c.rate / 10;
    Bytes file(16);  // some bytes before the data
    for (uint32_t i = 0; i < frames; i++)
      for (uint32_t ch = 0; ch < c.channels; ch++) {
        if (c.bits == 8) {
          file.push_back(uint8_t(i % 200));
        } else {
          const int v = int(i) * 8 - 16000 + int(ch);
          file.push_back(uint8_t(v));
          file.push_back(uint8_t(v >> 8));
        }
      }
    const SoundView view = makeSoundView({c.channels, c.rate, c.bits, 16, frames}, 22050);
    ASSERT_TRUE(view.converted);
    EXPECT_EQ(view.frames, uint64_t(frames) * 22050 / c.rate);
    EXPECT_EQ(view.bits, 16u);
    const Bytes out = wholeView(view, file);
    ASSERT_EQ(out.size(), 44 + view.frames * c.channels * 2);
    for (uint64_t j = 0; j < view.frames; j++) {
      const double at = double(j) * c.rate / 22050;
      if (c.bits == 8 && (uint64_t(at) % 200) == 199) continue;  // where the ramp wraps
      for (uint32_t ch = 0; ch < c.channels; ch++) {
        const double want = c.bits == 8 ? (at - std::floor(at / 200) * 200 - 128) * 256
                                        : at * 8 - 16000 + ch;
        ASSERT_NEAR(sample16(out, size_t(44 + (j * c.channels + ch) * 2)), want, 1.0)
            << "frame " << j << " channel " << ch;
      }
    }
    // The mixer reads in pieces of any size from any offset, and seeks back at each loop.
    std::mt19937 random(5);
    for (int n = 0; n < 200; n++) {
      const size_t at = random() % out.size();
      const size_t length = 1 + random() % std::min<size_t>(5000, out.size() - at);
      Bytes piece(length);
      ASSERT_TRUE(readSoundView(view, at, piece.data(), length, readBytes, &file));
      ASSERT_EQ(piece, Bytes(out.begin() + long(at), out.begin() + long(at + length)))
          << at << " + " << length;
    }
  }
}

}  // namespace
