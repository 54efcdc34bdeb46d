// wavcheck.h: every sound file is opened and checked here before the mixer sees it, so a
// damaged card, a truncated copy or a FIFO under a sound's name leaves that sound silent
// instead of crashing or hanging start-up. Called by openAudio; no SDL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum WavUse { WavEffect, WavMusic };

// The sound a checked file holds: its PCM format, where its data chunk's bytes start and how
// many whole sample frames they hold (a partial frame at the end is not counted).
struct WavFormat {
  uint32_t channels = 0, rate = 0, bits = 0;
  uint64_t dataOffset = 0;
  uint64_t frames = 0;
};

// What openCheckedWav hands on. An effect comes back whole in bytes (the file is closed);
// music comes back as an open descriptor at offset 0 for the mixer to stream from.
struct CheckedWav {
  std::vector<unsigned char> bytes;
  int fd = -1;
  std::string problem;  // empty when the file is sound, or when it is simply not there
  WavFormat format;
};

// Opens path without blocking, accepts only a regular file and checks its structure (the whole
// file for an effect, the header and chunk table for music). False when the sound must stay
// silent: problem then says why, or is empty for a missing file.
bool openCheckedWav(const char* path, WavUse use, CheckedWav& wav);

// The fault in a WAV file whose first headLength bytes are head and whose whole length is
// fileSize (head is the whole file for an effect); empty when the mixer can load it, and then
// format (when given) describes the sound.
std::string wavFault(const unsigned char* head, size_t headLength, uint64_t fileSize, WavUse use,
                     WavFormat* format = nullptr);
