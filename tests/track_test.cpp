// track_test.cpp: ghost tracks written and read back, files the reader must refuse, and the
// runner's --track beside its verdict.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/rules.h"
#include "game/track.h"

namespace {

constexpr uint32_t Day = 20270110;

// A made-up run: a title screen, sailing in straight lines and turns, a jump to another set of
// islands, sinking, and the game over.
std::vector<TrackPoint> sampleRun() {
  std::vector<TrackPoint> points(30);  // no ship yet
  TrackPoint p{true, false, false, 1, 400, 300, 1, 0};
  for (int i = 0; i < 300; i++) {  // runs longer than one repeat record gives
    p.x += 1;
    points.push_back(p);
  }
  for (int i = 0; i < 40; i++) {  // alternating speeds and a turn every few frames
    p.x += i % 2;
    p.y -= 2;
    if (i % 7 == 0) p.faceY = -p.faceY - (p.faceY == 0);
    points.push_back(p);
  }
  p.x += 7;  // a step only a turn record holds
  p.y -= 8;
  points.push_back(p);
  p.x += 300;  // a whirlpool's throw
  points.push_back(p);
  points.push_back(TrackPoint{});  // the islands cleared
  p = TrackPoint{true, false, false, 2, -5, 32767, -1, 1};
  points.push_back(p);
  p.sinking = true;
  for (int i = 0; i < 5; i++) points.push_back(p);
  points.push_back(TrackPoint{false, false, true});
  return points;
}

std::vector<uint8_t> written(const std::vector<TrackPoint>& points, uint32_t day = Day,
                             uint32_t rules = GameRules) {
  TrackWriter writer;
  beginTrack(writer, day, rules);
  for (const TrackPoint& p : points) addTrackPoint(writer, p);
  return finishTrack(writer);
}

std::vector<TrackPoint> readBack(const Track& track) {
  std::vector<TrackPoint> points;
  TrackCursor cursor;
  TrackPoint p;
  while (nextTrackPoint(track, cursor, p)) points.push_back(p);
  return points;
}

bool samePoint(const TrackPoint& a, const TrackPoint& b) {
  return a.present == b.present && a.sinking == b.sinking && a.lost == b.lost &&
         a.level == b.level && a.x == b.x && a.y == b.y && a.faceX == b.faceX &&
         a.faceY == b.faceY;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Track, RoundTripGivesEveryFrameBack) {
  const std::vector<TrackPoint> points = sampleRun();
  Track track;
  std::string fault;
  ASSERT_TRUE(openTrack(written(points), Day, track, fault)) << fault;
  EXPECT_EQ(track.frames, points.size());
  EXPECT_EQ(track.day, Day);
  const std::vector<TrackPoint> back = readBack(track);
  ASSERT_EQ(back.size(), points.size());
  for (size_t i = 0; i < points.size(); i++)
    EXPECT_TRUE(samePoint(back[i], points[i])) << "frame " << i;
  // Day 0 is any day's.
  EXPECT_TRUE(openTrack(written(points), 0, track, fault)) << fault;
}

TEST(Track, EmptyTrackAndStillShipStayTiny) {
  Track track;
  std::string fault;
  ASSERT_TRUE(openTrack(written({}), Day, track, fault)) << fault;
  EXPECT_TRUE(readBack(track).empty());
  // An hour at anchor is a header, one full point and a repeat record per 128 frames.
  std::vector<TrackPoint> still(40 * 3600, TrackPoint{true, false, false, 3, 100, 100, 0, 1});
  const std::vector<uint8_t> bytes = written(still);
  EXPECT_LT(bytes.size(), 1200u);
  ASSERT_TRUE(openTrack(bytes, Day, track, fault)) << fault;
  EXPECT_EQ(readBack(track).size(), still.size());
}

TEST(Track, RefusesDamagedAndForeignFiles) {
  const std::vector<uint8_t> good = written(sampleRun());
  auto changed = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> b = good;
    b[at] = value;
    return b;
  };
  auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* says;
  } cases[] = {
      {"empty", {}, "not a track"},
      {"bad magic", changed(0, 'X'), "no track magic"},
      {"a replay", fileBytes(QB_REPLAYS "/daily-short.qbr"), "no track magic"},
      {"other version", changed(4, TrackVersion + 1), "version"},
      {"other day", written(sampleRun(), Day + 1), "not of day 20270110"},
      {"other rules", written(sampleRun(), Day, GameRules + 1), "rules"},
      {"header only", cut(TrackHeaderSize), "not a track"},
      {"cut short", cut(good.size() - 9), "check does not match"},
      {"a byte flipped", changed(TrackHeaderSize + 3, good[TrackHeaderSize + 3] ^ 0x10),
       "check does not match"},
      {"a byte added", longer, "check does not match"},
  };
  for (const auto& c : cases) {
    Track track;
    std::string fault;
    EXPECT_FALSE(openTrack(c.bytes, Day, track, fault)) << c.name;
    EXPECT_NE(fault.find(c.says), std::string::npos) << c.name << ": " << fault;
    EXPECT_EQ(fault.find('\n'), std::string::npos) << c.name;
  }
}

// A file whose check was made to match still has to hold what its header says.
TEST(Track, RefusesRecordsThatDoNotAddUp) {
  auto resealed = [](std::vector<uint8_t> b) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i + 4 < b.size(); i++) hash = (hash ^ b[i]) * 16777619u;
    for (int i = 0; i < 4; i++) b[b.size() - 4 + i] = uint8_t(hash >> (8 * i));
    return b;
  };
  const std::vector<uint8_t> good = written(sampleRun());
  auto withFrames = [&](uint32_t frames) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; i++) b[TrackHeaderSize - 4 + i] = uint8_t(frames >> (8 * i));
    return resealed(b);
  };
  std::vector<uint8_t> unknownRecord = good;
  unknownRecord[TrackHeaderSize] = 0xF0;
  const uint32_t frames = uint32_t(sampleRun().size());
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"more frames than records", withFrames(frames + 1)},
      {"fewer frames than records", withFrames(frames - 1)},
      {"more frames than a day", withFrames(TrackMostFrames + 1)},
      {"unknown record", resealed(unknownRecord)},
  };
  for (const auto& c : cases) {
    Track track;
    std::string fault;
    EXPECT_FALSE(openTrack(c.bytes, Day, track, fault)) << c.name;
    EXPECT_NE(fault.find("damaged"), std::string::npos) << c.name << ": " << fault;
  }
}

// The runner's track of a daily file: read back, of its day, as long as its game, ending lost;
// with --verify the verdict is the same as without --track.
TEST(Track, RunnerWritesTheTrackOfAReplay) {
  const std::string replay = QB_REPLAYS "/daily-short.qbr";
  const std::string out = "track_test_daily.track", alone = "track_test_alone.track";
  const std::string verdictWith = "track_test_with.json", verdictWithout = "track_test_without.json";
  ASSERT_EQ(std::system((std::string(QB_HEADLESS) + " --replay " + replay + " --verify --json " +
                         "--track " + out + " > " + verdictWith).c_str()), 0);
  ASSERT_EQ(std::system((std::string(QB_HEADLESS) + " --replay " + replay +
                         " --verify --json > " + verdictWithout).c_str()), 0);
  ASSERT_EQ(std::system((std::string(QB_HEADLESS) + " --replay " + replay + " --track " + alone +
                         " > /dev/null").c_str()), 0);
  EXPECT_EQ(fileBytes(verdictWith), fileBytes(verdictWithout));
  EXPECT_EQ(fileBytes(out), fileBytes(alone));
  Track track;
  std::string fault;
  ASSERT_TRUE(readTrackFile(out, Day, track, fault)) << fault;
  const std::vector<TrackPoint> points = readBack(track);
  ASSERT_EQ(points.size(), 6408u);  // the verdict's frames of daily-short.qbr
  EXPECT_TRUE(points.front().present);
  EXPECT_EQ(points.front().level, 0);  // the first set of islands
  EXPECT_TRUE(points.back().lost);
  EXPECT_FALSE(points[points.size() - 2].lost);
  EXPECT_TRUE(points[points.size() - 2].sinking);
  EXPECT_NE(std::system((std::string(QB_HEADLESS) + " --seed 3 --frames 10 --track " + out +
                         " 2> /dev/null").c_str()), 0);  // a track needs a replay
  for (const std::string& f : {out, alone, verdictWith, verdictWithout}) std::remove(f.c_str());
}
