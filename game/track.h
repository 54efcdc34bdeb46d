// track.h: the ghost track file (.track): where the player's ship was in every frame of one
// run (its set of islands, position, heading, sinking or lost), written while a replay plays
// and read back a frame at a time by whoever draws a ghost. docs/replays.md has the layout.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t TrackVersion = 1;
constexpr size_t TrackHeaderSize = 4 + 1 + 4 + 4 + 4;  // magic, version, day, rules, frames
constexpr uint32_t TrackMostFrames = 40u * 3600u * 24u; // a day of frames, as in a replay

// The player's ship in one frame. With no ship (before the first game, between sets of
// islands) every other field is 0 but lost.
struct TrackPoint {
  bool present = false;  // the player's ship is at sea this frame
  bool sinking = false;  // its health is gone: it is going down
  bool lost = false;     // the run's game was lost in this frame or before
  int level = 0;         // the set of islands, 0..65535
  int x = 0, y = 0;      // world pixels, -32768..32767
  int faceX = 0, faceY = 0;  // heading, each -1..1
};

struct TrackWriter {
  std::vector<uint8_t> bytes;
  uint32_t frames = 0;
  TrackPoint last;        // the previous frame's point
  int stepX = 0, stepY = 0;  // the step a run of repeats repeats
  int repeats = 0;        // repeats not yet written
};

// A whole track held as its file's bytes, checked once when opened; read by a TrackCursor.
struct Track {
  std::vector<uint8_t> bytes;
  uint32_t day = 0;    // YYYYMMDD, 0 for an ordinary session's
  uint32_t rules = 0;
  uint32_t frames = 0;
};

struct TrackCursor {
  size_t offset = TrackHeaderSize;
  uint32_t frame = 0;     // frames read so far
  TrackPoint point;
  int stepX = 0, stepY = 0;
  int repeats = 0;        // frames of the current run still to give
};

// Starts a track of the given day and rules.
void beginTrack(TrackWriter& writer, uint32_t day, uint32_t rules);
// Once per frame played, in order.
void addTrackPoint(TrackWriter& writer, const TrackPoint& point);
// The finished file's bytes (the writer is spent).
std::vector<uint8_t> finishTrack(TrackWriter& writer);

// The player's ship as the game holds it now; reads the game and changes nothing.
TrackPoint playerTrackPoint(bool lost);

// Checks a file's bytes as a track of that day (0: any day) and of this game's rules; false
// with one line in fault for a damaged, cut short or foreign file.
bool openTrack(std::vector<uint8_t> bytes, uint32_t day, Track& track, std::string& fault);
bool readTrackFile(const std::string& path, uint32_t day, Track& track, std::string& fault);
// The next frame's point; false past the last frame.
bool nextTrackPoint(const Track& track, TrackCursor& cursor, TrackPoint& point);
