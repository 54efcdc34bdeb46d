// seaframe_test.cpp: one frame of sea play: chart and dialogue against steering, the sea
// fill limited to the map, the hand-over on the loss of the ship and frames without a ship.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "game/state.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "sea/ports.h"
#include "sea/seaframe.h"
#include "sea/ships.h"
#include "sea/shots.h"
#include "sea/sky.h"
#include "world/level.h"
#include "world/map.h"

namespace {

uint8_t keys[SDLK_LAST];
int soundsPlayed[SoundEffectCount];
int recordSound(int effect) {
  soundsPlayed[effect]++;
  return 0;
}
int playNothing(int) { return 0; }
void haltNothing() {}

class SeaFrame : public ::testing::Test {
 protected:
  MixerPort savedMixer;
  const uint8_t* savedKeys;
  std::string savedSaveDirectory;
  void SetUp() override {
    savedMixer = mixerPort;
    mixerPort = {recordSound, playNothing, haltNothing};
    savedKeys = keyState;
    keyState = keys;
    std::memset(keys, 0, sizeof keys);
    std::memset(buttonHold, 0, sizeof buttonHold);
    std::memset(soundsPlayed, 0, sizeof soundsPlayed);
    savedSaveDirectory = saveDirectory;
    char dir[] = "/tmp/qb-seaframe-XXXXXX";
    saveDirectory = std::string(mkdtemp(dir)) + "/";
    fillPalettes();
    clearLevel();
    std::memset(worldMap, 0, sizeof worldMap);
    std::srand(1);
    scatterGullsAndClouds();
    ships.push_back(std::unique_ptr<Ship>(new Ship{}));
    playerShip = ships[0].get();
    playerShip->x = 400;
    playerShip->y = 400;
    playerShip->health = 5;
    playerShip->deathTimer = 500;
    playerShip->sailFrame = -1;
    playerShip->faceX = 1;
    seaOverlay = None;
    GameState = AtSea;
    gold = cargo = ammo = level = 0;
    highScore = 100;
    tutorialPending = 1;
    slideOffset = 0;
    frameTick = 0;
    clearFrame();
  }
  void TearDown() override {
    clearLevel();
    mixerPort = savedMixer;
    keyState = savedKeys;
    std::memset(buttonHold, 0, sizeof buttonHold);
    std::remove((saveDirectory + "score").c_str());
    std::remove(saveDirectory.c_str());
    saveDirectory = savedSaveDirectory;
    seaOverlay = None;
    GameState = Startup;
    highScore = gold = 0;
    tutorialPending = 1;
    slideOffset = 0;
    frameTick = 0;
  }
  // One frame as the main loop runs it: the sea frame sees the buttons as left by the last
  // update and the keys held now.
  static void frame(std::initializer_list<int> held = {}) {
    std::memset(keys, 0, sizeof keys);
    for (int key : held) keys[key] = 1;
    clearFrame();
    updateSeaFrame();
    updateButtons();
  }
};

constexpr int StartKey = SDLK_RETURN;
constexpr int RightKey = SDLK_RIGHT;
constexpr int AKey = SDLK_LALT;

TEST_F(SeaFrame, StartOpensAndClosesTheChart) {
  int x = playerShip->x;
  frame({StartKey});
  frame({RightKey});  // Start released: the chart opens before the steering step
  EXPECT_EQ(seaOverlay, Chart);
  EXPECT_EQ(soundsPlayed[Click], 1);
  int afterOpening = playerShip->x;
  EXPECT_EQ(afterOpening, x);
  frame({RightKey});
  frame({RightKey, StartKey});
  EXPECT_EQ(playerShip->x, afterOpening);  // no steering under the chart
  frame({RightKey});  // Start released: closed, and the ship steers in this very frame
  EXPECT_EQ(seaOverlay, None);
  EXPECT_EQ(soundsPlayed[Beep], 1);
  EXPECT_EQ(playerShip->x, afterOpening + 1);
  frame({RightKey});
  EXPECT_EQ(playerShip->x, afterOpening + 2);
}

TEST_F(SeaFrame, TheFrameThatClosesTheChartMayFire) {
  // A released under the chart does nothing; A released with the Start that closes it fires.
  ammo = 6;
  seaOverlay = Chart;
  frame({AKey});
  frame();
  EXPECT_EQ(ammo, 6);
  EXPECT_EQ(seaOverlay, Chart);
  frame({AKey, StartKey});
  frame();
  EXPECT_EQ(seaOverlay, None);
  EXPECT_EQ(ammo, 5);
  EXPECT_EQ(soundsPlayed[Shoot], 1);
  EXPECT_EQ(soundsPlayed[Click], 0);  // the closing release does not open it again
}

TEST_F(SeaFrame, DialogueFreezesTheWorldAndItsButtons) {
  startDialogue(Captain, "Ahoy!", resumeSea);
  int x = playerShip->x;
  frame({StartKey, RightKey});
  frame({RightKey});
  EXPECT_EQ(seaOverlay, Dialogue);
  EXPECT_EQ(playerShip->x, x);
  EXPECT_EQ(soundsPlayed[Click], 0);
}

TEST_F(SeaFrame, SeaFillStopsAtTheMapsEdges) {
  const uint16_t sea = paletteColour(2), outside = paletteColour(0);
  struct Case {
    int shipX, shipY;
    int outX, outY;  // a screen pixel beyond the map
    int inX, inY;    // a screen pixel on the map, away from the ship and the HUD
  } cases[] = {
      {20, 400, 30, 60, 100, 100},    // left edge: leftPixel -60
      {880, 400, 150, 60, 20, 100},   // right edge: columns past 95 are outside
      {400, 10, 40, 20, 40, 60},      // top edge: topPixel -38
      {400, 880, 40, 110, 40, 30},    // bottom edge: rows past 63 are outside
  };
  for (const Case& c : cases) {
    playerShip->x = c.shipX;
    playerShip->y = c.shipY;
    clearFrame();
    updateSeaFrame();
    EXPECT_EQ(frameBuffer[c.outY * ScreenWidth + c.outX], outside) << c.shipX << "," << c.shipY;
    EXPECT_EQ(frameBuffer[c.inY * ScreenWidth + c.inX], sea) << c.shipX << "," << c.shipY;
  }
}

TEST_F(SeaFrame, LossHandsOverOnceAfterAHundredFramesOfSinking) {
  playerShip->health = 0;
  playerShip->deathTimer = 401;
  frame();
  EXPECT_EQ(seaOverlay, None);  // 400: not yet
  frame();                      // 399: the loss line
  EXPECT_EQ(seaOverlay, Dialogue);
  EXPECT_EQ(GameState, AtSea);
  ASSERT_NE(playerShip, nullptr);
  int timer = playerShip->deathTimer;
  frame();
  EXPECT_EQ(playerShip->deathTimer, timer);  // the sea stands still under the line
}

TEST_F(SeaFrame, NewHighScoreClearsTheLevelMidFrame) {
  gold = 500;
  cargo = 2;
  playerShip->health = 0;
  playerShip->deathTimer = 400;
  frame({RightKey});
  EXPECT_EQ(GameState, HighScoreDialogue);
  EXPECT_EQ(playerShip, nullptr);
  EXPECT_TRUE(ships.empty());
  // A further sea frame without a ship draws only the display and the dialogue.
  frame();
  EXPECT_EQ(playerShip, nullptr);
}

TEST_F(SeaFrame, FrameWithoutAShipDrawsOnlyTheDisplay) {
  clearLevel();
  ammo = 0;
  gold = 0;
  frame({StartKey});
  frame();
  EXPECT_EQ(seaOverlay, Chart);  // the buttons are still read
  // Nothing of the sea: left of the chart the frame stays as cleared (then darkened).
  EXPECT_EQ(frameBuffer[60 * ScreenWidth + 10], uint16_t(shadePalette[0]));
}

TEST_F(SeaFrame, PiratesAndReopeningWaitForTheFirstPortAction) {
  // With tutorialPending set, no pirate ever arrives.
  std::srand(1);
  for (int i = 0; i < 3000; i++) frame();
  EXPECT_EQ(ships.size(), 1u);
}

}  // namespace
