// track.cpp: writing and reading ghost tracks (.track), a frame of the player's ship at a time;
// the runner writes them, a ghost's drawing reads them. The layout is in docs/replays.md.
#include "game/track.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "game/rules.h"
#include "sea/ports.h"
#include "sea/ships.h"

namespace {

constexpr uint8_t TrackMagic[4] = {'Q', 'B', 'T', 'K'};
constexpr size_t TrackCheckSize = 4;        // the FNV-1a of every byte before it, at the end
constexpr int RepeatMost = 128;             // frames one repeat record gives
// Record kinds by their first byte.
constexpr uint8_t RecordStep = 0x80;        // 10xxxyyy: a step of -4..3 each way, one frame
constexpr uint8_t RecordTurn = 0xC0;        // 0xC0 + heading, then a step of -8..7 each way
constexpr uint8_t RecordFull = 0xFF;        // flags, level, x, y in full
constexpr int HeadingCount = 9;             // (faceX + 1) * 3 + (faceY + 1)

uint32_t fnv1a(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; i++) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(value >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, int value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t((value >> 8) & 0xFF));
}
uint32_t get32(const uint8_t* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}
int getSigned16(const uint8_t* in) { return int16_t(uint16_t(in[0] | in[1] << 8)); }

int clampUnit(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
int headingOf(const TrackPoint& p) { return (p.faceX + 1) * 3 + (p.faceY + 1); }
bool sameState(const TrackPoint& a, const TrackPoint& b) {
  return a.present == b.present && a.sinking == b.sinking && a.lost == b.lost &&
         a.level == b.level;
}
bool within(int v, int low, int high) { return v >= low && v <= high; }

// A point as it is written: fields a file cannot hold are clamped, an absent ship is all 0.
TrackPoint normalised(TrackPoint p) {
  if (!p.present) return TrackPoint{false, false, p.lost, 0, 0, 0, 0, 0};
  p.faceX = clampUnit(p.faceX);
  p.faceY = clampUnit(p.faceY);
  p.level = p.level < 0 ? 0 : p.level > 0xFFFF ? 0xFFFF : p.level;
  p.x = p.x < -32768 ? -32768 : p.x > 32767 ? 32767 : p.x;
  p.y = p.y < -32768 ? -32768 : p.y > 32767 ? 32767 : p.y;
  return p;
}

void flushRepeats(TrackWriter& w) {
  if (w.repeats > 0) w.bytes.push_back(uint8_t(w.repeats - 1));
  w.repeats = 0;
}

// Reads the record for the cursor's next frame; false on a record the layout does not have or
// one cut short by the end of the records.
bool readRecord(const std::vector<uint8_t>& bytes, size_t end, TrackCursor& c) {
  if (c.offset >= end) return false;
  const uint8_t kind = bytes[c.offset++];
  TrackPoint& p = c.point;
  if (kind < RecordStep) {
    c.repeats = kind + 1;
  } else if (kind < RecordTurn) {
    c.stepX = ((kind >> 3) & 7) - 4;
    c.stepY = (kind & 7) - 4;
    c.repeats = 1;
  } else if (kind < RecordTurn + HeadingCount) {
    if (c.offset >= end || !p.present) return false;
    const uint8_t step = bytes[c.offset++];
    p.faceX = (kind - RecordTurn) / 3 - 1;
    p.faceY = (kind - RecordTurn) % 3 - 1;
    c.stepX = (step >> 4) - 8;
    c.stepY = (step & 15) - 8;
    c.repeats = 1;
  } else if (kind == RecordFull) {
    if (end - c.offset < 7) return false;
    const uint8_t* in = &bytes[c.offset];
    const int heading = in[0] >> 4;
    if ((in[0] & 0x08) || heading >= HeadingCount) return false;
    p.present = in[0] & 1;
    p.sinking = in[0] & 2;
    p.lost = in[0] & 4;
    p.faceX = heading / 3 - 1;
    p.faceY = heading % 3 - 1;
    p.level = in[1] | in[2] << 8;
    p.x = getSigned16(in + 3);
    p.y = getSigned16(in + 5);
    if (!p.present && (p.sinking || p.level || p.x || p.y || heading != 4)) return false;
    c.offset += 7;
    c.stepX = c.stepY = 0;
    c.repeats = 1;
  } else {
    return false;
  }
  // A ship that is not there does not move.
  return c.point.present || (c.stepX == 0 && c.stepY == 0);
}

// The next point, or false past the last frame or at a damaged record.
bool advance(const std::vector<uint8_t>& bytes, uint32_t frames, TrackCursor& c) {
  if (c.frame >= frames) return false;
  if (c.repeats == 0 && !readRecord(bytes, bytes.size() - TrackCheckSize, c)) return false;
  c.point.x += c.stepX;
  c.point.y += c.stepY;
  c.repeats--;
  c.frame++;
  return true;
}

}  // namespace

void beginTrack(TrackWriter& writer, uint32_t day, uint32_t rules) {
  writer = TrackWriter{};
  writer.bytes.assign(std::begin(TrackMagic), std::end(TrackMagic));
  writer.bytes.push_back(TrackVersion);
  put32(writer.bytes, day);
  put32(writer.bytes, rules);
  put32(writer.bytes, 0);  // the frame count, filled in when finished
}

void addTrackPoint(TrackWriter& w, const TrackPoint& given) {
  const TrackPoint p = normalised(given);
  const int dx = p.x - w.last.x, dy = p.y - w.last.y;
  const bool same = w.frames > 0 && sameState(p, w.last);
  const bool sameHeading = headingOf(p) == headingOf(w.last);
  w.frames++;
  w.last = p;
  if (same && sameHeading && dx == w.stepX && dy == w.stepY) {
    if (++w.repeats == RepeatMost) flushRepeats(w);
    return;
  }
  flushRepeats(w);
  w.stepX = dx;
  w.stepY = dy;
  if (same && sameHeading && within(dx, -4, 3) && within(dy, -4, 3)) {
    w.bytes.push_back(uint8_t(RecordStep | (dx + 4) << 3 | (dy + 4)));
  } else if (same && p.present && within(dx, -8, 7) && within(dy, -8, 7)) {
    w.bytes.push_back(uint8_t(RecordTurn + headingOf(p)));
    w.bytes.push_back(uint8_t((dx + 8) << 4 | (dy + 8)));
  } else {
    w.bytes.push_back(RecordFull);
    w.bytes.push_back(uint8_t(p.present | p.sinking << 1 | p.lost << 2 | headingOf(p) << 4));
    put16(w.bytes, p.level);
    put16(w.bytes, p.x);
    put16(w.bytes, p.y);
    w.stepX = w.stepY = 0;
  }
}

std::vector<uint8_t> finishTrack(TrackWriter& w) {
  flushRepeats(w);
  for (int i = 0; i < 4; i++) w.bytes[TrackHeaderSize - 4 + i] = uint8_t(w.frames >> (8 * i));
  put32(w.bytes, fnv1a(w.bytes.data(), w.bytes.size()));
  return std::move(w.bytes);
}

TrackPoint playerTrackPoint(bool lost) {
  TrackPoint p;
  p.lost = lost;
  if (!playerShip) return p;
  p.present = true;
  p.sinking = playerShip->health <= 0;
  p.level = level;
  p.x = playerShip->x;
  p.y = playerShip->y;
  p.faceX = playerShip->faceX;
  p.faceY = playerShip->faceY;
  return p;
}

bool openTrack(std::vector<uint8_t> bytes, uint32_t day, Track& track, std::string& fault) {
  char line[160];
  if (bytes.size() < TrackHeaderSize + TrackCheckSize ||
      !std::equal(std::begin(TrackMagic), std::end(TrackMagic), bytes.begin())) {
    fault = bytes.size() < 4 ? "not a track (too short)" : "not a track (no track magic)";
    return false;
  }
  if (bytes[4] != TrackVersion) {
    std::snprintf(line, sizeof line, "a track of version %u; this game reads version %u",
                  unsigned(bytes[4]), unsigned(TrackVersion));
    fault = line;
    return false;
  }
  const uint32_t fileDay = get32(&bytes[5]), rules = get32(&bytes[9]), frames = get32(&bytes[13]);
  if (day != 0 && fileDay != day) {
    std::snprintf(line, sizeof line, "a track of day %08u, not of day %08u", unsigned(fileDay),
                  unsigned(day));
    fault = line;
    return false;
  }
  if (rules != GameRules) {
    std::snprintf(line, sizeof line, "a track made under rules %u; this game plays rules %u",
                  unsigned(rules), unsigned(GameRules));
    fault = line;
    return false;
  }
  const size_t body = bytes.size() - TrackCheckSize;
  if (get32(&bytes[body]) != fnv1a(bytes.data(), body)) {
    fault = "a damaged or cut short track (its check does not match)";
    return false;
  }
  if (frames > TrackMostFrames) {
    fault = "a damaged track (more frames than a day holds)";
    return false;
  }
  TrackCursor cursor;
  while (cursor.frame < frames)
    if (!advance(bytes, frames, cursor)) {
      std::snprintf(line, sizeof line, "a damaged track (frame %u of %u cannot be read)",
                    unsigned(cursor.frame), unsigned(frames));
      fault = line;
      return false;
    }
  if (cursor.offset != body || cursor.repeats != 0) {
    fault = "a damaged track (bytes after its last frame)";
    return false;
  }
  track.bytes = std::move(bytes);
  track.day = fileDay;
  track.rules = rules;
  track.frames = frames;
  return true;
}

bool readTrackFile(const std::string& path, uint32_t day, Track& track, std::string& fault) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fault = "cannot be read";
    return false;
  }
  // A day's track is well under a megabyte; anything far past it is not one.
  constexpr std::streamoff MostBytes = 16 << 20;
  std::vector<uint8_t> bytes;
  char block[65536];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    bytes.insert(bytes.end(), block, block + in.gcount());
    if (std::streamoff(bytes.size()) > MostBytes) {
      fault = "not a track (far too large)";
      return false;
    }
  }
  return openTrack(std::move(bytes), day, track, fault);
}

bool nextTrackPoint(const Track& track, TrackCursor& cursor, TrackPoint& point) {
  if (!advance(track.bytes, track.frames, cursor)) return false;
  point = cursor.point;
  return true;
}
