// ghost_test.cpp: the raced ghost, drawn over the presented window. A game plays once keeping
// its own track, then again with the same presses racing it (and changed copies of it): every
// frame's picture must stay as drawn (the runner's test below compares whole runs' hashes), the
// window must show the ghost where its track says (on
// the player's own ship for its own track), a mark at the edge when it is out of view, and
// nothing on another set of islands or under the chart.
#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game/frame.h"
#include "game/recorder.h"
#include "game/rules.h"
#include "game/track.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/input.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "sea/ghost.h"
#include "sea/ships.h"
#include "world/level.h"

#include "fresh_game.h"
#include "test_files.h"
#include "input_sources.h"

namespace {

constexpr long Frames = 3000;  // the autopilot is at sea from about frame 600
constexpr uint16_t PaleMint = (22 << 11) | (63 << 5) | 28;  // the ghost's colour

uint8_t keys[SDLK_LAST];

// What one frame's presentation is checked against; set per play.
struct Play {
  int touched = 0;                    // frames whose picture the presentation changed
  std::vector<TrackPoint> points;     // the player's ship after each frame from the game's start
  int checkX = -1, checkY = -1;       // a window pixel to read on frames the ghost is shown
  uint16_t expected = 0;
  bool expectNone = false;            // the window must be the bare stretch of the picture
  long chartFrame = -1;               // the frame presented as if the chart were open
  int seen = 0;                       // sea frames checked
  int wrong = 0;
  long firstWrong = -1;
};
Play* play = nullptr;
long frame = 0;
int stateBefore = Startup;            // the screen the frame being run runs
long gameStart = -1;

uint16_t windowPixel(int x, int y) {
  SDL_Surface* screen = SDL_GetVideoSurface();
  if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
  const uint16_t p =
      reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch)[x];
  if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  return p;
}

// Whether the window holds the doubled picture and nothing more.
bool bareWindow() {
  for (int y = 0; y < 2 * ScreenHeight; y++)
    for (int x = 0; x < 2 * ScreenWidth; x++)
      if (windowPixel(x, y) != frameBuffer[(y / 2) * ScreenWidth + x / 2]) return false;
  return true;
}

void presentAndCheck() {
  const bool chart = frame == play->chartFrame;
  const int overlay = seaOverlay;
  if (chart) seaOverlay = Chart;
  const uint64_t before = pictureHash();
  followGhost();
  presentFrame();
  seaOverlay = overlay;
  if (pictureHash() != before) play->touched++;
  // The picture of a sea frame after the game's first, the player's ship still afloat.
  const bool seaShown = stateBefore == AtSea && GameState == AtSea && playerShip &&
                        seaOverlay == None && gameStart >= 0 && frame > gameStart;
  if (!seaShown || !ghostRaced()) return;
  play->seen++;
  const bool right = (play->expectNone || chart)
                         ? bareWindow()
                         : windowPixel(play->checkX, play->checkY) == play->expected;
  if (!right && play->wrong++ == 0) play->firstWrong = frame;
}

// Plays the autopilot's game from power-on as the game's loop does, keeping its track.
void playGame(Play& p) {
  const std::string home = freshgame::powerOn(keys, "ghost");
  std::srand(11);
  play = &p;
  gameStart = -1;
  presentHook = presentAndCheck;
  for (frame = 0; frame < Frames; frame++) {
    std::memset(keys, 0, sizeof keys);
    headlessInputSource("autopilot", frame, keys);
    stateBefore = GameState;
    runFrame();
    if (stateBefore == HighScoreCard && GameState == AtSea) gameStart = frame;
    if (gameStart >= 0) p.points.push_back(playerTrackPoint(false));
  }
  presentHook = [] {};
  clearLevel();
  releaseAudio();
  GameState = Startup;
  std::system(("rm -rf '" + home + "'").c_str());
}

Track trackOf(const std::vector<TrackPoint>& points) {
  TrackWriter writer;
  beginTrack(writer, 0, GameRules);
  for (const TrackPoint& point : points) addTrackPoint(writer, point);
  Track track;
  std::string fault;
  EXPECT_TRUE(openTrack(finishTrack(writer), 0, track, fault)) << fault;
  return track;
}

class Ghost : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    screenWidth = 320;
    screenHeight = 240;
    ASSERT_TRUE(openDisplay());
    presentOverlay = drawGhostOver;
  }
  void TearDown() override {
    presentOverlay = nullptr;
    dropGhost();
  }
};

TEST_F(Ghost, RacedWhereItsTrackSaysAndNeverInThePicture) {
  Play alone;
  playGame(alone);
  ASSERT_GT(alone.points.size(), 1000u);
  struct Case {
    const char* what;
    int shiftX, shiftY, levelStep;
    int windowX, windowY;  // a pixel of the ring or mark
    bool none;
  };
  // The ship sits at picture (80, 48): its own ghost's ring passes through (87, 48), the
  // picture's pixel doubled at window (174, 96). Out of view, the mark sits 2 pixels in from
  // the edge it is past.
  const Case cases[] = {
      {"its own track, on its ship", 0, 0, 0, 174, 96, false},
      {"ahead, in view", 30, -20, 0, 2 * 117, 2 * 28, false},
      {"far east, a mark at the right edge", 400, 0, 0, 2 * 157, 2 * 48, false},
      {"far north-west, a mark in the corner", -300, -300, 0, 2 * 2, 2 * 2, false},
      {"on another set of islands", 0, 0, 1, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TrackPoint> points = alone.points;
    for (TrackPoint& point : points) {
      if (!point.present) continue;
      point.x += c.shiftX;
      point.y += c.shiftY;
      point.level += c.levelStep;
    }
    raceGhost(trackOf(points), "Ann's ghost", 420);
    EXPECT_EQ(ghostTitle(), "racing Ann's ghost (420 gold)");
    Play raced;
    raced.checkX = c.windowX;
    raced.checkY = c.windowY;
    raced.expected = PaleMint;
    raced.expectNone = c.none;
    raced.chartFrame = 1500;
    playGame(raced);
    EXPECT_EQ(raced.touched, 0);
    EXPECT_GT(raced.seen, 1000);
    EXPECT_EQ(raced.wrong, 0) << "first at frame " << raced.firstWrong;
    dropGhost();
  }
}

// Runs the headless runner; its status, and stderr in err.
int runner(const std::string& arguments, std::string& err) {
  const std::string errFile = scratch("ghosterr") + "/err";
  const int status = std::system((std::string(QB_HEADLESS) + " " + arguments + " > /dev/null 2> " +
                                  errFile).c_str());
  const std::vector<uint8_t> bytes = readBytes(errFile);
  err.assign(bytes.begin(), bytes.end());
  std::system(("rm -rf \"$(dirname '" + errFile + "')\"").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whole runs in their own processes: the same presses hash every frame the same with a ghost,
// without one, and with a ghost refused (damaged, or of another day) in one line.
TEST(GhostRunner, SamePicturesWithOrWithoutAGhost) {
  const std::string dir = scratch("ghostrunner");
  const std::string replay = QB_REPLAYS "/daily-short.qbr";
  const std::string own = dir + "/own.track", damaged = dir + "/damaged.track";
  std::string err;
  ASSERT_EQ(runner("--replay " + replay + " --track " + own, err), 0) << err;
  std::vector<uint8_t> bytes = readBytes(own);
  bytes[bytes.size() / 2] ^= 0x10;
  writeBytes(damaged, bytes);
  // Random presses wander off the autopilot's route, so its ghost is in view, out of view and
  // on other islands' frames by turns.
  const std::string wander = "--daily 2027-01-10 --source random --frames 4000 --present yes";
  const struct {
    std::string what, session, ghost, refusal;
  } cases[] = {
      {"its own replay", "--replay " + replay + " --present yes", own, ""},
      {"other presses", wander + " --home " + dir, own, ""},
      {"a damaged track", wander + " --home " + dir, damaged, "check"},
      {"another day's track", "--daily 2027-01-11 --source random --frames 400 --present yes --home " + dir,
       own, "day"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(runner(c.session + " --hash " + dir + "/bare.txt", err), 0) << err;
    ASSERT_EQ(runner(c.session + " --hash " + dir + "/raced.txt --ghost " + c.ghost, err), 0) << err;
    EXPECT_EQ(readBytes(dir + "/raced.txt"), readBytes(dir + "/bare.txt"));
    if (c.refusal.empty()) {
      EXPECT_EQ(err.find("ghost"), std::string::npos) << err;
    } else {
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_NE(err.find("no ghost"), std::string::npos) << err;
      EXPECT_NE(err.find(c.refusal), std::string::npos) << err;
    }
  }
  EXPECT_EQ(runner("--seed 3 --frames 10 --present yes --ghost " + own, err), 2);  // not a daily
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The desktop game's choice of ghost, each run for a moment on the dummy video driver: a track
// or a daily file of the day is raced quietly; a damaged one, another day's, and the player's
// own kept track when damaged are refused in one line and the game plays on; none is none.
TEST(GhostDesktop, GhostFilesAreTakenOrRefusedInOneLine) {
  const std::string dir = scratch("ghostdesktop");
  const std::string replay = QB_REPLAYS "/daily-short.qbr";
  const std::string own = dir + "/Ann.track", damaged = dir + "/damaged.track";
  std::string err;
  ASSERT_EQ(runner("--replay " + replay + " --track " + own, err), 0) << err;
  std::vector<uint8_t> bytes = readBytes(own);
  bytes.resize(bytes.size() - 3);
  writeBytes(damaged, bytes);
  const std::string kept = dir + "/home/.Quillbrine/replays";
  std::system(("mkdir -p '" + kept + "'").c_str());
  const struct {
    std::string what, arguments, said;  // said: "" when nothing is said
    bool keptDamaged;
  } cases[] = {
      {"a track of the day", "--daily 2027-01-10 --ghost " + own + " --ghost-name Ann", "", false},
      {"a daily file of the day", "--daily 2027-01-10 --ghost " + replay, "", false},
      {"a damaged track", "--daily 2027-01-10 --ghost " + damaged, "(its check does not match)", false},
      {"another day's file", "--daily 2027-01-11 --ghost " + replay,
       "not a daily file of 2027-01-11", false},
      {"the own best's track, damaged", "--daily 2027-01-10", "(its check does not match)", true},
      {"none", "--daily 2027-01-10 --ghost none", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
#ifdef QB_EMULATED
    // The game turns a daily file into a track by starting the runner beside it, which a
    // program run through qemu-user cannot do (the handheld itself can): a desktop case only.
    if (c.what == "a daily file of the day") continue;
#endif
    std::remove((kept + "/daily-2027-01-10.track").c_str());
    if (c.keptDamaged) writeBytes(kept + "/daily-2027-01-10.track", bytes);
    const std::string errFile = dir + "/err";
    const int status = std::system(("HOME='" + dir + "/home' timeout --preserve-status -s TERM 3 " + QB_GAME + " " +
                                    c.arguments + " > /dev/null 2> " + errFile).c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Only the lines on the ghost: a machine without sound files says so too.
    std::ifstream in(errFile);
    std::string line, lines;
    while (std::getline(in, line))
      if (line.find("ghost") != std::string::npos) lines += line + "\n";
    if (c.said.empty()) {
      EXPECT_EQ(lines, "");
    } else {
      EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
      EXPECT_NE(lines.find(c.said + "; no ghost"), std::string::npos) << lines;
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
