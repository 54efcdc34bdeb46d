// wavcheck.h: every sound file is opened and checked here before the mixer sees it, so a
// damaged card, a truncated copy or a FIFO under a sound's name leaves that sound silent
// instead of crashing or hanging start-up. Called by openAudio; no SDL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum WavUse { WavEffect, WavMusic };

// What openCheckedWav hands on. An effect comes back whole in bytes (the file is closed);
// music comes back as an open descriptor at offset 0 for the mixer to stream from.
struct CheckedWav {
  std::vector<unsigned char> bytes;
  int fd = -1;
  std::string problem;  // empty when the file is sound, or when it is simply not there
};

// Opens path without blocking, accepts only a regular file and checks its structure (the whole
// file for an effect, the header and chunk table for music). False when the sound must stay
// silent: problem then says why, or is empty for a missing file.
bool openCheckedWav(const char* path, WavUse use, CheckedWav& wav);

// The fault in a WAV file whose first headLength bytes are head and whose whole length is
// fileSize (head is the whole file for an effect); empty when the mixer can load it.
std::string wavFault(const unsigned char* head, size_t headLength, uint64_t fileSize, WavUse use);
