// replay.h: the replay file (.qbr): a session kept as its seed, the best score read at power-on
// and every change of the twelve buttons, with the frames where its game began and ended, that
// game's final gold, the hash of its last picture and, for a daily voyage, its day. Written by the recorder, read by every
// program that plays one back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Version 1: ordinary sessions from power-on (still written for them, so their files stay as
// they were). Version 2: one game of a daily voyage, from its first frame (gameStart 0, the
// day's seed, the best score the game began with); adds the daily flag and day after the
// picture hash. Version 3: version 2 with the rules number after the day (game/rules.h);
// version 2 files were all recorded under rules 1 and are still read as such.
constexpr uint16_t ReplayVersion = 3;
constexpr uint32_t ReplayMostFrames = 40u * 3600u * 24u;  // a day of frames at 40 a second
constexpr uint32_t ReplayMostChanges = 1u << 20;          // button changes in one file
constexpr size_t ReplayVersionTextMost = 32;               // characters of the game's version
constexpr uint16_t ReplayButtonBits = 0x0FFF;              // the twelve logical buttons

struct ButtonChange {
  uint32_t frame;    // the first frame in which the buttons are held so
  uint16_t buttons;  // bit b set while logical button b is held
};

struct Replay {
  std::string gameVersion;  // the version of the game that recorded it, for people
  uint32_t seed = 0;        // given to srand at power-on
  int32_t startBest = 0;    // the best score read from the score file at power-on
  uint32_t gameStart = 0;   // frame in which the recorded game began (the high-score card's A)
  uint32_t gameEnd = 0;     // the last frame recorded; playback runs frames 0 to this one
  int32_t finalGold = 0;    // gold at the end of frame gameEnd
  uint64_t pictureHash = 0; // pictureHash of frame gameEnd's finished picture
  uint32_t daily = 0;       // the day sailed as YYYYMMDD (every game seeded with it), 0: ordinary
  uint32_t rules = 0;       // the rules it was recorded under (daily files only), 0: ordinary
  std::vector<ButtonChange> changes;  // frames strictly rising, none after gameEnd
};

// Bytes of the fixed part before the changes, without the version text.
constexpr size_t ReplayHeaderSize = 4 + 2 + 1 + 4 + 4 + 4 + 4 + 4 + 8 + 4;
constexpr size_t ReplayChangeSize = 6;
// Bytes version 2 adds: the flags (bit 0: a daily voyage) and the day.
constexpr size_t ReplayDailySize = 1 + 4;
// Bytes version 3 adds after those: the rules number.
constexpr size_t ReplayRulesSize = 4;

// The header of a file holding changeCount changes; the changes follow with appendChange.
void appendReplayHeader(std::vector<uint8_t>& out, const Replay& replay, uint32_t changeCount);
void appendChange(std::vector<uint8_t>& out, ButtonChange change);
std::vector<uint8_t> encodeReplay(const Replay& replay);

// Checks every field and count against the file's length; false with what is wrong.
bool decodeReplay(const std::vector<uint8_t>& bytes, Replay& replay, std::string& fault);
// Reads and decodes path; the fault names what is wrong (the caller names the file).
bool readReplay(const std::string& path, Replay& replay, std::string& fault);

// Writes a file as the score file is written: a temporary file beside it, flushed to
// storage, then renamed over it. False with the reason when it cannot.
bool writeFileSafely(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string& reason);
