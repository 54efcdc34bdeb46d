// soundview.h: what the mixer is handed for a checked sound file: a plain WAV made of the
// file's whole sample frames only (a cut-off frame at the end of the data would put every
// second pass of a looping tune one byte off its frames), converted by the game to the mixer's
// rate when the file's rate is not a power-of-two multiple of it (the mixer itself converts
// rates only by factors of two and gets any other one wrong). Made from the checked format by
// openAudio; the bytes are produced on demand, so streamed music stays streamed. No SDL here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wavcheck.h"

struct SoundView {
  WavFormat from;          // the file's sound
  bool converted = false;  // the game converts the rate (to 16-bit samples)
  uint32_t rate = 0;       // Hz handed on
  uint32_t bits = 0;       // bits per sample handed on
  uint64_t frames = 0;     // whole sample frames handed on
  unsigned char header[44] = {};
};

constexpr size_t SoundViewHeaderBytes = 44;

// True when the mixer plays a file of this rate right by itself: rate is mixerRate times or
// divided by a power of two (11,025, 22,050 and 44,100 Hz for a mixer at 22,050).
bool mixerTakesRate(uint32_t rate, uint32_t mixerRate);

// The view of a checked sound for a mixer running at mixerRate.
SoundView makeSoundView(const WavFormat& from, uint32_t mixerRate);

// Length in bytes of the whole view: the 44-byte header and the data.
uint64_t soundViewBytes(const SoundView& view);

// Reads source bytes of the file: length bytes from the file's byte offset at. False on a
// read error or a file that ended early.
typedef bool (*SourceReader)(void* source, uint64_t at, unsigned char* into, size_t length);

// Fills into with the view's bytes [offset, offset + length), which must lie inside the view.
// The data comes from the file through read. False when the source cannot be read.
bool readSoundView(const SoundView& view, uint64_t offset, unsigned char* into, size_t length,
                   SourceReader read, void* source);
