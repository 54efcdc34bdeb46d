// soundview.cpp: the WAV the mixer is handed for each checked sound (whole frames only) and the
// game's own rate converter, a linear interpolation between neighbouring source frames, kept
// plain so a weak handheld CPU converts a tune while it streams; called through openAudio.
#include "platform/soundview.h"

#include <algorithm>
#include <vector>

namespace {

void put16(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
  put16(p, v & 0xffff);
  put16(p + 2, v >> 16);
}

uint32_t frameBytesOf(uint32_t channels, uint32_t bits) { return channels * bits / 8; }

// One source sample as a signed 16-bit value.
int sampleAt(const unsigned char* p, uint32_t bits) {
  return bits == 8 ? (int(p[0]) - 128) * 256 : int(int16_t(uint16_t(p[0] | p[1] << 8)));
}

// Output frames [first, first + count) of a converted view into out, 16-bit little-endian.
// Output frame j sits at source position j * from.rate / rate, between two source frames.
bool convertFrames(const SoundView& view, uint64_t first, uint64_t count, unsigned char* out,
                   SourceReader read, void* source) {
  const WavFormat& from = view.from;
  const uint32_t inBytes = frameBytesOf(from.channels, from.bits);
  const uint64_t lastSource = from.frames - 1;
  const uint64_t begin = first * from.rate / view.rate;
  const uint64_t end = std::min(lastSource, (first + count - 1) * from.rate / view.rate + 1);
  std::vector<unsigned char> in(size_t(end - begin + 1) * inBytes);
  if (!read(source, from.dataOffset + begin * inBytes, in.data(), in.size())) return false;
  for (uint64_t j = first; j < first + count; j++) {
    const uint64_t position = j * from.rate;
    const uint64_t i = position / view.rate;
    const int64_t fraction = int64_t(position % view.rate);
    const uint64_t next = std::min(i + 1, lastSource);
    const unsigned char* a = in.data() + (i - begin) * inBytes;
    const unsigned char* b = in.data() + (next - begin) * inBytes;
    for (uint32_t c = 0; c < from.channels; c++) {
      const int64_t s0 = sampleAt(a + c * from.bits / 8, from.bits);
      const int64_t s1 = sampleAt(b + c * from.bits / 8, from.bits);
      // Rounded to the nearest step; stays between s0 and s1, so never past 16 bits.
      const int64_t scaled = s0 * int64_t(view.rate) + (s1 - s0) * fraction;
      const int64_t half = int64_t(view.rate) / 2;
      const int64_t value = (scaled >= 0 ? scaled + half : scaled - half) / int64_t(view.rate);
      put16(out, uint32_t(uint16_t(int16_t(value))));
      out += 2;
    }
  }
  return true;
}

}  // namespace

bool mixerTakesRate(uint32_t rate, uint32_t mixerRate) {
  if (rate == 0 || mixerRate == 0) return false;
  uint64_t high = std::max(rate, mixerRate), low = std::min(rate, mixerRate);
  while (low < high) low *= 2;
  return low == high;
}

SoundView makeSoundView(const WavFormat& from, uint32_t mixerRate) {
  SoundView view;
  view.from = from;
  view.converted = !mixerTakesRate(from.rate, mixerRate);
  view.rate = view.converted ? mixerRate : from.rate;
  view.bits = view.converted ? 16 : from.bits;
  view.frames = view.converted ? std::max<uint64_t>(1, from.frames * mixerRate / from.rate)
                               : from.frames;
  const uint32_t frameBytes = frameBytesOf(from.channels, view.bits);
  const uint32_t dataBytes = uint32_t(view.frames * frameBytes);
  unsigned char* h = view.header;
  std::copy_n("RIFF", 4, h);
  put32(h + 4, 36 + dataBytes);
  std::copy_n("WAVEfmt ", 8, h + 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, from.channels);
  put32(h + 24, view.rate);
  put32(h + 28, view.rate * frameBytes);
  put16(h + 32, frameBytes);
  put16(h + 34, view.bits);
  std::copy_n("data", 4, h + 36);
  put32(h + 40, dataBytes);
  return view;
}

uint64_t soundViewBytes(const SoundView& view) {
  return SoundViewHeaderBytes + view.frames * frameBytesOf(view.from.channels, view.bits);
}

bool readSoundView(const SoundView& view, uint64_t offset, unsigned char* into, size_t length,
                   SourceReader read, void* source) {
  while (length > 0 && offset < SoundViewHeaderBytes) {
    *into++ = view.header[offset++];
    length--;
  }
  if (length == 0) return true;
  const uint64_t at = offset - SoundViewHeaderBytes;
  if (!view.converted) return read(source, view.from.dataOffset + at, into, length);
  // Whole output frames around the bytes asked for, converted, and the bytes cut out of them.
  const uint32_t frameBytes = frameBytesOf(view.from.channels, 16);
  const uint64_t first = at / frameBytes;
  const uint64_t count = (at + length + frameBytes - 1) / frameBytes - first;
  std::vector<unsigned char> frames(size_t(count) * frameBytes);
  if (!convertFrames(view, first, count, frames.data(), read, source)) return false;
  std::copy_n(frames.data() + (at - first * frameBytes), length, into);
  return true;
}
