// ports_test.cpp: mooring, the wait, what each port does for each hold and health, gold per
// sale, the fifth sale, the first-cargo notice, the action icon and the random reopening.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/art.h"
#include "game/daily.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/random.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/script.h"
#include "sea/ports.h"
#include "sea/seaframe.h"
#include "sea/ships.h"
#include "world/level.h"
#include "world/map.h"

namespace {

std::vector<int> playedSounds;
std::vector<int> playedTracks;
int recordChunk(int effect) {
  playedSounds.push_back(effect);
  return 0;
}
int recordTrack(int track) {
  playedTracks.push_back(track);
  return 0;
}
void recordHalt() {}

std::vector<int> scriptedDraws;
size_t nextDraw = 0;
// After the script the draws fall back to rand(), so a retry loop can always find its port.
int scripted() { return nextDraw < scriptedDraws.size() ? scriptedDraws[nextDraw++] : rand(); }

constexpr int PortX = 20, PortY = 20;

class PortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMixer = mixerPort;
    reset();
  }
  // Everything a case touches, back to a ship moored at the first of six idle ports.
  void reset() {
    fillPalettes();
    std::memset(worldMap, TileWater, sizeof worldMap);
    ports.clear();
    // Six ports; the first is where the ship moors.
    for (int i = 0; i < 6; i++) {
      int x = PortX + 5 * i, y = PortY;
      mapCell(x, y) = TilePort;
      mapCell(x + 1, y) = TileLand;
      ports.push_back(std::make_unique<Port>(Port{x, y, PortIdle}));
    }
    ships.clear();
    auto ship = std::make_unique<Ship>();
    ship->sailFrame = -1;
    ship->deathTimer = 500;
    ship->health = 5;
    ship->faceX = 1;
    ship->x = PortX * 16 + 8;
    ship->y = PortY * 16 + 2;  // the probe below the ship lies on the port cell
    playerShip = ship.get();
    ships.push_back(std::move(ship));
    gold = cargo = deliveries = level = 0;
    dockProgress = progressBarTimer = actionIcon = actionIconTimer = 0;
    tutorialPending = 0;
    highScore = 100;
    compassTarget = nullptr;
    seaOverlay = None;
    GameState = AtSea;
    frameTick = 0;
    rumbleFrames = 0;
    setRandomSource(nullptr);
    mixerPort = {recordChunk, recordTrack, recordHalt};
    sfxEnabled = musicEnabled = 1;
    currentTrack = NoTrack;
    playedSounds.clear();
    playedTracks.clear();
  }
  void TearDown() override {
    mixerPort = savedMixer;
    setRandomSource(nullptr);
    ports.clear();
    ships.clear();
    playerShip = nullptr;
    compassTarget = nullptr;
    seaOverlay = None;
    GameState = AtSea;
    highScore = 0;
    tutorialPending = 1;
    rumbleFrames = 0;
  }
  void script(std::vector<int> draws) {
    scriptedDraws = std::move(draws);
    nextDraw = 0;
    setRandomSource(scripted);
  }
  // Runs the frame in which the wait ends.
  bool finishWait() {
    dockProgress = 25;
    frameTick = 1;
    return dockStep(camera());
  }
  Camera camera() const { return Camera{playerShip->x - 80, playerShip->y - 48}; }
  Port& moored() { return *ports[0]; }
  MixerPort savedMixer{};
};

TEST_F(PortTest, WhatAPortDoesByHoldAndHealth) {
  enum Outcome { Sell, Load, Repair, FullHold };
  struct Case {
    int state, cargo, health;
    Outcome outcome;
  } cases[] = {
      {PortBuying, 3, 5, Sell},      {PortBuying, 2, 1, Sell},
      {PortHasCargo, 0, 5, Load},    {PortHasCargo, 3, 1, Repair},
      {PortHasCargo, 7, 8, Load},    {PortHasCargo, 8, 5, Repair},
      {PortHasCargo, 8, 7, Repair},  {PortHasCargo, 8, 8, FullHold},
      {PortHasRepairs, 0, 5, Load},  {PortHasRepairs, 0, 1, Repair},
      {PortHasRepairs, 3, 5, Repair}, {PortHasRepairs, 3, 7, Repair},
      {PortHasRepairs, 3, 8, Load},  {PortHasRepairs, 8, 8, FullHold},
      {PortHasRepairs, 8, 9, FullHold},
  };
  for (const Case& c : cases) {
    reset();
    std::string where = "state " + std::to_string(c.state) + " cargo " +
                        std::to_string(c.cargo) + " health " + std::to_string(c.health);
    moored().state = c.state;
    cargo = c.cargo;
    playerShip->health = c.health;
    EXPECT_TRUE(finishWait()) << where;
    EXPECT_EQ(moored().state, PortIdle) << where;
    EXPECT_EQ(dockProgress, 0) << where;
    EXPECT_EQ(progressBarTimer, 0) << where;
    switch (c.outcome) {
      case Sell:
        EXPECT_EQ(gold, 5 * c.cargo * (c.cargo + 3)) << where;
        EXPECT_EQ(cargo, 0) << where;
        EXPECT_EQ(deliveries, 1) << where;
        EXPECT_EQ(actionIcon, 0) << where;
        EXPECT_EQ(playerShip->health, c.health) << where;
        break;
      case Load:
        EXPECT_EQ(cargo, c.cargo + 1) << where;
        EXPECT_EQ(actionIcon, 1) << where;
        EXPECT_EQ(playerShip->health, c.health) << where;
        break;
      case Repair:
        EXPECT_EQ(playerShip->health, c.health + 4) << where;  // no upper limit
        EXPECT_EQ(cargo, c.cargo) << where;
        EXPECT_EQ(actionIcon, 2) << where;
        EXPECT_EQ(playedTracks, std::vector<int>{InGame}) << where;
        break;
      case FullHold:
        EXPECT_EQ(cargo, 8) << where;
        EXPECT_EQ(seaOverlay, Dialogue) << where;
        EXPECT_STREQ(dialogueBox.text, "We cannot carry any more cargo!") << where;
        EXPECT_EQ(dialogueBox.onDone, &resumeSea) << where;
        break;
    }
    EXPECT_EQ(actionIconTimer, c.outcome == FullHold ? 0 : 29) << where;
    if (c.outcome != FullHold) {
      EXPECT_EQ(seaOverlay, None) << where;
    }
    // With cargo aboard there is a buyer to steer for; the supply never runs below two.
    int buying = 0, supplying = 0;
    for (const auto& p : ports) {
      buying += p->state == PortBuying;
      supplying += p->state == PortHasCargo;
    }
    EXPECT_EQ(buying, cargo > 0 ? 1 : 0) << where;
    if (cargo > 0) {
      ASSERT_NE(compassTarget, nullptr);
      EXPECT_EQ(compassTarget->state, PortBuying) << where;
      EXPECT_NE(compassTarget, &moored()) << where;
    }
    EXPECT_GE(supplying, 1) << where;
    EXPECT_EQ(tutorialPending, 0);
  }
}

TEST_F(PortTest, GoldPerSale) {
  const int expected[9] = {0, 20, 50, 90, 140, 200, 270, 350, 440};
  for (int units = 1; units <= 8; units++) {
    gold = 1000;
    cargo = units;
    deliveries = 0;
    moored().state = PortBuying;
    finishWait();
    EXPECT_EQ(gold - 1000, expected[units]) << units << " units";
  }
}

TEST_F(PortTest, FifthSaleEndsTheIslands) {
  deliveries = 4;
  level = 2;
  cargo = 2;
  moored().state = PortBuying;
  script({3, 1});  // the line, then the new supplier
  finishWait();
  EXPECT_EQ(deliveries, 5);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(gold, 50);
  EXPECT_EQ(GameState, LevelDialogue);
  EXPECT_EQ(seaOverlay, Dialogue);
  EXPECT_EQ(dialogueBox.speaker, Captain);
  EXPECT_EQ(dialogueBox.onDone, &startNextIslands);
  EXPECT_EQ(std::string(dialogueBox.text).substr(0, 20),
            std::string(levelDoneLines[3]).substr(0, 20));
  EXPECT_EQ(playedSounds, std::vector<int>{NextLevel});
  // The coin still pops up in the same frame.
  EXPECT_EQ(actionIcon, 0);
  EXPECT_EQ(actionIconTimer, 29);
  EXPECT_EQ(ports[1]->state, PortHasCargo);
}

TEST_F(PortTest, FirstCargoNoticeOnANewPlayersFirstVoyage) {
  tutorialPending = 1;
  highScore = 0;
  level = 0;
  cargo = 3;
  moored().state = PortBuying;  // even at a buyer with cargo aboard: no gold
  finishWait();
  EXPECT_EQ(gold, 0);
  EXPECT_EQ(cargo, 3);  // the unit comes when the notice is closed
  EXPECT_EQ(moored().state, PortIdle);
  EXPECT_EQ(seaOverlay, Dialogue);
  EXPECT_EQ(dialogueBox.onDone, &cargoNoticeDone);
  EXPECT_EQ(std::string(dialogueBox.text).substr(0, 6), "Great!");
  ASSERT_NE(compassTarget, nullptr);
  EXPECT_EQ(compassTarget->state, PortBuying);
  EXPECT_EQ(tutorialPending, 0);
  EXPECT_EQ(actionIconTimer, 0);

  // With a best score on record the same port simply trades.
  reset();
  tutorialPending = 1;
  highScore = 1;
  cargo = 3;
  moored().state = PortBuying;
  finishWait();
  EXPECT_EQ(gold, 90);
  EXPECT_EQ(tutorialPending, 0);

  // A daily game trades at once whatever the best score, so every player's game is the same.
  reset();
  tutorialPending = 1;
  highScore = 0;
  cargo = 3;
  dailyVoyage = 20261217;
  moored().state = PortBuying;
  finishWait();
  dailyVoyage = 0;
  EXPECT_EQ(gold, 90);
  EXPECT_EQ(seaOverlay, None);
  EXPECT_EQ(tutorialPending, 0);
}

TEST_F(PortTest, TheWaitAndItsResets) {
  moored().state = PortHasCargo;
  // 26 steps, one every fifth frame.
  int frames = 0;
  for (frameTick = 0; cargo == 0 && frames < 1000; frameTick = (frameTick + 1) % 120, frames++) {
    dockStep(camera());
    if (cargo == 0) {
      ASSERT_EQ(progressBarTimer, 15);
      ASSERT_LE(dockProgress, 25);
    }
  }
  EXPECT_EQ(cargo, 1);
  EXPECT_EQ(frames, 127);  // frames 0..126: the 26th step falls on frame 126

  struct Reset {
    const char* what;
    void (*apply)();
  } resets[] = {
      {"firing", [] { playerShip->fireTimer = 3; }},
      {"hit", [] { playerShip->hitTimer = 3; }},
      {"sunk", [] { playerShip->health = 0; }},
      {"dialogue", [] { seaOverlay = Dialogue; }},
      {"idle port", [] { ports[0]->state = PortIdle; }},
      {"sailed off", [] { playerShip->y += 40; }},
      {"no port record", [] { ports.erase(ports.begin()); }},
  };
  for (const Reset& r : resets) {
    reset();
    moored().state = PortHasCargo;
    dockProgress = 12;
    progressBarTimer = 15;
    r.apply();
    EXPECT_TRUE(dockStep(camera())) << r.what;
    EXPECT_EQ(dockProgress, 0) << r.what;
    EXPECT_EQ(progressBarTimer, 0) << r.what;
  }
}

TEST_F(PortTest, EmptyHandedAtTheBuyerNothingMoves) {
  moored().state = PortBuying;
  cargo = 0;
  dockProgress = 7;
  progressBarTimer = 3;
  frameTick = 1;
  EXPECT_FALSE(dockStep(camera()));
  EXPECT_EQ(dockProgress, 7);
  EXPECT_EQ(progressBarTimer, 3);
  EXPECT_EQ(deliveries, 0);
}

TEST_F(PortTest, ProbesFindThePortFromEachSide) {
  // Each probe alone: below (y + 6), above (y - 4), right (x + 6), left (x - 6).
  const int px = PortX * 16 + 8, py = PortY * 16 + 8;
  const int positions[4][2] = {{px, py - 6}, {px, py + 4}, {px - 6, py}, {px + 6, py}};
  for (const auto& pos : positions) {
    reset();
    moored().state = PortHasCargo;
    playerShip->x = pos[0];
    playerShip->y = pos[1];
    frameTick = 1;
    dockStep(camera());
    EXPECT_EQ(dockProgress, 1) << pos[0] << ", " << pos[1];
  }
}

TEST_F(PortTest, ProgressBarPixels) {
  moored().state = PortHasCargo;
  dockProgress = 4;
  frameTick = 1;  // steps to 5: interior columns 1..4 filled
  dockStep(camera());
  const int left = 68, top = 36;  // the player's sprite corner
  for (int c = 0; c < 25; c++) {
    for (int r = 0; r < 4; r++) {
      int colour = (r == 0 || r == 3 || c == 0 || c == 24) ? 15 : (c <= 4 ? 9 : 0);
      EXPECT_EQ(frameBuffer[(top + r) * ScreenWidth + left + c], paletteColour(colour))
          << c << ", " << r;
    }
  }
}

TEST_F(PortTest, ActionIconStartsWithMoneyAndRumble) {
  actionIcon = 1;
  actionIconTimer = 29;
  drawActionIcon(camera());
  EXPECT_EQ(actionIconTimer, 28);
  EXPECT_EQ(rumbleFrames, 6);
  EXPECT_EQ(playedSounds, std::vector<int>{Money});
  drawActionIcon(camera());
  EXPECT_EQ(playedSounds.size(), 1u);
  playerShip->health = 0;
  drawActionIcon(camera());
  EXPECT_EQ(actionIconTimer, 27);  // not while sunk
}

TEST_F(PortTest, ClearedLevelIsLeftAlone) {
  ships.clear();
  playerShip = nullptr;
  actionIconTimer = 29;
  dockProgress = 5;
  EXPECT_TRUE(dockStep(Camera{0, 0}));
  drawActionIcon(Camera{0, 0});
  EXPECT_EQ(dockProgress, 5);
  EXPECT_EQ(actionIconTimer, 29);
}

// The order of the draws after an action: first a buyer for the compass (never this port),
// then a second supplier (never this port nor the buyer).
TEST_F(PortTest, RenewalDrawsSkipThisPortAndTheBuyer) {
  moored().state = PortHasCargo;
  script({0, 3, 0, 3, 2});
  finishWait();
  EXPECT_EQ(cargo, 1);
  EXPECT_EQ(nextDraw, 5u);
  EXPECT_EQ(ports[3]->state, PortBuying);
  EXPECT_EQ(compassTarget, ports[3].get());
  EXPECT_EQ(ports[2]->state, PortHasCargo);
  EXPECT_EQ(moored().state, PortIdle);

  // With a buyer already out and two suppliers nothing is drawn at all.
  reset();
  moored().state = PortHasCargo;
  ports[1]->state = PortBuying;
  ports[2]->state = ports[3]->state = PortHasCargo;
  cargo = 2;
  script({});
  finishWait();
  EXPECT_EQ(cargo, 3);
  EXPECT_EQ(nextDraw, 0u);
  EXPECT_EQ(compassTarget, nullptr);  // left as it was
}

TEST_F(PortTest, FirstCargoNoticeDrawsABuyerThenASupplier) {
  tutorialPending = 1;
  highScore = 0;
  moored().state = PortHasCargo;
  script({0, 4, 4, 0, 1});
  finishWait();
  EXPECT_EQ(nextDraw, 5u);
  EXPECT_EQ(ports[4]->state, PortBuying);
  EXPECT_EQ(compassTarget, ports[4].get());
  EXPECT_EQ(ports[1]->state, PortHasCargo);
  EXPECT_EQ(moored().state, PortIdle);
  EXPECT_EQ(cargo, 0);
  EXPECT_EQ(dockProgress, 0);
}

// Only six ports keep the draws finite; with no other port to choose the action still ends
// cleanly and leaves the compass empty.
TEST_F(PortTest, LonePortActsWithoutACandidate) {
  ports.erase(ports.begin() + 1, ports.end());
  moored().state = PortHasCargo;
  script({});
  finishWait();
  EXPECT_EQ(cargo, 1);
  EXPECT_EQ(compassTarget, nullptr);
  EXPECT_EQ(moored().state, PortIdle);
  reset();
  ports.erase(ports.begin() + 1, ports.end());
  tutorialPending = 1;
  highScore = 0;
  moored().state = PortHasCargo;
  finishWait();
  EXPECT_EQ(seaOverlay, Dialogue);
  EXPECT_EQ(compassTarget, nullptr);
}

// A probe point counts from -15 (truncated into row or column 0) but not at -16.
TEST_F(PortTest, ProbesAtTheMapEdge) {
  struct Case {
    int portX, portY, shipX, shipY;
    bool moored;
  } cases[] = {
      {0, 0, 8, -21, true},      // (8, -15) below the ship
      {0, 0, 8, -22, false},     // (8, -16) and the rest beyond the edge
      {0, 30, -21, 488, true},   // (-15, 488) right of the ship
      {0, 30, -22, 488, false},
  };
  for (const Case& c : cases) {
    reset();
    mapCell(c.portX, c.portY) = TilePort;
    ports[0]->x = c.portX;
    ports[0]->y = c.portY;
    moored().state = PortHasCargo;
    playerShip->x = c.shipX;
    playerShip->y = c.shipY;
    frameTick = 1;
    dockStep(camera());
    EXPECT_EQ(dockProgress, c.moored ? 1 : 0) << c.shipX << ", " << c.shipY;
  }
}

TEST_F(PortTest, TheChartDoesNotStopTheWait) {
  moored().state = PortHasCargo;
  seaOverlay = Chart;
  dockProgress = 3;
  frameTick = 6;
  dockStep(camera());
  EXPECT_EQ(dockProgress, 4);
  EXPECT_EQ(progressBarTimer, 15);
}

// Markers and icons against the art drawn by hand: slot, place, bob and overlap order.
TEST_F(PortTest, MarkerAndIconPixels) {
  static FrameBuffer expected;
  const uint16_t key = paletteColour(2);
  // Two neighbouring live ports overlap: the first in the list is drawn last, on top.
  ports[1]->x = PortX + 1;
  moored().state = PortBuying;
  ports[1]->state = PortHasRepairs;
  ports[2]->state = PortIdle;
  frameTick = 95;  // three pixels up
  const Camera cam = camera();
  std::memset(frameBuffer, 0, sizeof frameBuffer);
  drawPortMarkers(cam);
  std::memcpy(expected, frameBuffer, sizeof expected);
  std::memset(frameBuffer, 0, sizeof frameBuffer);
  blitSprite24((PortX + 1) * 16 - cam.leftPixel - 4, PortY * 16 - cam.topPixel - 26,
               portMarkers[0], key);
  blitSprite24(PortX * 16 - cam.leftPixel - 4, PortY * 16 - cam.topPixel - 26, portMarkers[1],
               key);
  EXPECT_EQ(std::memcmp(expected, frameBuffer, sizeof expected), 0);

  // The repair icon with 20 frames left shows its fourth picture, 30 pixels above the ship.
  actionIcon = 2;
  actionIconTimer = 20;
  std::memset(frameBuffer, 0, sizeof frameBuffer);
  drawActionIcon(cam);
  std::memcpy(expected, frameBuffer, sizeof expected);
  std::memset(frameBuffer, 0, sizeof frameBuffer);
  blitSprite24(68, 18, actionIconSprites[23], key);
  EXPECT_EQ(std::memcmp(expected, frameBuffer, sizeof expected), 0);
  EXPECT_EQ(actionIconTimer, 19);
  EXPECT_TRUE(playedSounds.empty());
}

TEST_F(PortTest, RandomReopening) {
  // One cargo port: the draw skips the buyer and adds a second supplier.
  ports[1]->state = PortHasCargo;
  ports[2]->state = PortBuying;
  script({551, 2, 4});
  reopenPort();
  EXPECT_EQ(ports[4]->state, PortHasCargo);
  EXPECT_EQ(nextDraw, 3u);
  // Otherwise a role is drawn first: 1 + 1 = repairs.
  script({1, 1, 2, 5});
  reopenPort();
  EXPECT_EQ(ports[5]->state, PortHasRepairs);
  EXPECT_EQ(nextDraw, 4u);
  // Most frames nothing happens.
  script({2});
  reopenPort();
  EXPECT_EQ(nextDraw, 1u);
}

TEST_F(PortTest, MarkersOnlyForLivePorts) {
  for (int i = 0; i < ScreenWidth * ScreenHeight; i++) frameBuffer[i] = 0x1234;
  drawPortMarkers(camera());
  for (int i = 0; i < ScreenWidth * ScreenHeight; i++) ASSERT_EQ(frameBuffer[i], 0x1234);
  moored().state = PortBuying;
  drawPortMarkers(camera());
  int changed = 0;
  for (int i = 0; i < ScreenWidth * ScreenHeight; i++) changed += frameBuffer[i] != 0x1234;
  EXPECT_GT(changed, 0);
}

}  // namespace
