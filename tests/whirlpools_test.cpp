// whirlpools_test.cpp: whirlpool arrival, the centre, inner and outer rings, draining and
// expiry, on an all-water map.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/state.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/random.h"
#include "sea/ports.h"
#include "sea/ships.h"
#include "sea/whirlpools.h"
#include "world/map.h"

namespace {

std::vector<int> playedSounds;
int recordChunk(int effect) {
  playedSounds.push_back(effect);
  return 0;
}
int recordTrack(int) { return 0; }
void recordHalt() {}

std::vector<int> scriptedDraws;
size_t nextDraw = 0;
int scripted() { return nextDraw < scriptedDraws.size() ? scriptedDraws[nextDraw++] : 0; }

class WhirlpoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(worldMap, TileWater, sizeof worldMap);
    whirlpools.clear();
    ships.clear();
    ships.push_back(newShip(0));
    playerShip = ships[0].get();
    level = 0;
    frameTick = 0;
    rumbleFrames = 0;
    savedMixer = mixerPort;
    mixerPort = {recordChunk, recordTrack, recordHalt};
    playedSounds.clear();
    sfxEnabled = 1;
  }
  void TearDown() override {
    mixerPort = savedMixer;
    setRandomSource(nullptr);
    whirlpools.clear();
    ships.clear();
    playerShip = nullptr;
    rumbleFrames = 0;
  }
  static std::unique_ptr<Ship> newShip(int kind) {
    auto s = std::make_unique<Ship>();
    s->sailFrame = -1;
    s->deathTimer = 500;
    s->health = 5;
    s->faceX = 1;
    s->kind = kind;
    return s;
  }
  Whirlpool& addWhirlpool(int cx, int cy, int life = 6000) {
    whirlpools.push_back(std::make_unique<Whirlpool>(Whirlpool{life, cx * 16 + 8, cy * 16 + 5}));
    mapCell(cx, cy) = TileWhirlpool;
    return *whirlpools.back();
  }
  void script(std::vector<int> draws) {
    scriptedDraws = std::move(draws);
    nextDraw = 0;
    setRandomSource(scripted);
  }
  MixerPort savedMixer{};
};

TEST_F(WhirlpoolTest, RingsByDistance) {
  struct Case {
    int offsetX, offsetY;  // ship position minus whirlpool centre
    int tick;
    int moveX, moveY;
    int rumble;
  } cases[] = {
      {20, 0, 0, -1, -1, 2},    // inner ring pulls in every frame but tick mod 3 = 1
      {20, 0, 1, 0, 0, 0},
      {20, 0, 2, -1, -1, 2},
      {0, -20, 0, -1, 1, 2},    // straight above: down and to the left (dx = 0 pulls by -1)
      {-27, 27, 0, 1, -1, 2},   // the inner ring's corner
      {30, 10, 1, -1, -1, 2},   // outer ring: only tick mod 4 = 1
      {30, 10, 2, 0, 0, 0},
      {-44, -44, 5, 1, 1, 2},   // the outer ring's corner
      {45, 0, 1, 0, 0, 0},      // beyond it
      {0, 45, 1, 0, 0, 0},
  };
  Whirlpool& w = addWhirlpool(25, 25);
  for (const Case& c : cases) {
    Ship& p = *playerShip;
    p.x = w.x + c.offsetX;
    p.y = w.y + c.offsetY;
    p.faceX = 1;
    p.faceY = 0;
    p.sailFrame = -1;
    frameTick = c.tick;
    rumbleFrames = 0;
    whirlpoolsAct(&p);
    EXPECT_EQ(p.x - w.x - c.offsetX, c.moveX) << c.offsetX << ", " << c.offsetY << " @" << c.tick;
    EXPECT_EQ(p.y - w.y - c.offsetY, c.moveY) << c.offsetX << ", " << c.offsetY << " @" << c.tick;
    EXPECT_EQ(rumbleFrames, c.rumble) << c.offsetX << ", " << c.offsetY << " @" << c.tick;
    // A pull never turns the ship nor starts its sails.
    EXPECT_EQ(p.faceX, 1);
    EXPECT_EQ(p.sailFrame, -1);
  }
  EXPECT_EQ(w.life, 6000);
  EXPECT_TRUE(playedSounds.empty());
}

TEST_F(WhirlpoolTest, RefusedPullStillRumbles) {
  Whirlpool& w = addWhirlpool(25, 25);
  playerShip->x = w.x + 20;
  playerShip->y = w.y;
  playerShip->fireTimer = 5;  // a firing ship cannot be moved
  whirlpoolsAct(playerShip);
  EXPECT_EQ(playerShip->x, w.x + 20);
  EXPECT_EQ(rumbleFrames, 2);
}

TEST_F(WhirlpoolTest, CentreCatchesSpinsAndHurtsOnce) {
  Whirlpool& w = addWhirlpool(25, 25);
  playerShip->x = w.x - 4;
  playerShip->y = w.y + 4;
  whirlpoolsAct(playerShip);
  EXPECT_EQ(playerShip->x, w.x);
  EXPECT_EQ(playerShip->y, w.y - 3);
  EXPECT_EQ(playerShip->spinTimer, 120);
  EXPECT_EQ(playerShip->health, 4);
  EXPECT_EQ(w.life, 5990);
  EXPECT_EQ(rumbleFrames, 20);
  EXPECT_EQ(playedSounds, (std::vector<int>{Whirl, Hit}));
  // Held: drained again, but no new damage while it spins.
  playedSounds.clear();
  playerShip->spinTimer = 60;
  whirlpoolsAct(playerShip);
  EXPECT_EQ(playerShip->health, 4);
  EXPECT_EQ(w.life, 5980);
  EXPECT_TRUE(playedSounds.empty());
  // Once the spin has run down it is caught again.
  playerShip->spinTimer = 0;
  whirlpoolsAct(playerShip);
  EXPECT_EQ(playerShip->health, 3);
}

TEST_F(WhirlpoolTest, TwoShipsDrainTwentyAndPiratesAreSwallowed) {
  Whirlpool& w = addWhirlpool(25, 25);
  ships.push_back(newShip(2));
  Ship* pirate = ships[1].get();
  pirate->health = 1;
  for (Ship* s : {playerShip, pirate}) {
    s->x = w.x;
    s->y = w.y - 3;
  }
  whirlpoolsAct(playerShip);
  whirlpoolsAct(pirate);
  EXPECT_EQ(w.life, 5980);
  EXPECT_EQ(pirate->health, 0);
  EXPECT_EQ(pirate->deathTimer, 0);
  // Only the player's catch is heard.
  EXPECT_EQ(playedSounds, (std::vector<int>{Whirl, Hit}));
  // A sunk player keeps its sinking time.
  playerShip->health = 0;
  playerShip->spinTimer = 0;
  whirlpoolsAct(playerShip);
  EXPECT_EQ(playerShip->deathTimer, 500);
  EXPECT_EQ(playerShip->health, 0);
}

TEST_F(WhirlpoolTest, ExpiryRestoresWaterAndFreesTheShip) {
  Whirlpool& w = addWhirlpool(25, 25, 0);
  playerShip->x = w.x;
  playerShip->y = w.y - 3;
  updateWhirlpools();  // life 0 -> -1, still there
  ASSERT_EQ(whirlpools.size(), 1u);
  EXPECT_EQ(mapCell(25, 25), TileWhirlpool);
  updateWhirlpools();
  EXPECT_TRUE(whirlpools.empty());
  EXPECT_EQ(mapCell(25, 25), TileWater);
  whirlpoolsAct(playerShip);
  EXPECT_EQ(playerShip->health, 5);
  EXPECT_EQ(playerShip->spinTimer, 0);
}

TEST_F(WhirlpoolTest, SpawnCapOddsAndPlace) {
  // Level 4: 1 in 470, at most 10.
  level = 4;
  mapCell(10, 11) = TileLand;  // (10, 10) has a land neighbour and is redrawn
  script({471, 10, 10, 30, 31});
  spawnWhirlpool();
  ASSERT_EQ(whirlpools.size(), 1u);
  EXPECT_EQ(whirlpools[0]->x, 30 * 16 + 8);
  EXPECT_EQ(whirlpools[0]->y, 31 * 16 + 5);
  EXPECT_EQ(whirlpools[0]->life, 6000);
  EXPECT_EQ(mapCell(30, 31), TileWhirlpool);
  EXPECT_EQ(nextDraw, 5u);

  script({470});
  spawnWhirlpool();
  EXPECT_EQ(whirlpools.size(), 1u);
  EXPECT_EQ(nextDraw, 1u);

  while (whirlpools.size() < 10) addWhirlpool(int(whirlpools.size()) * 3, 40);
  script({471, 5, 5});
  spawnWhirlpool();
  EXPECT_EQ(whirlpools.size(), 10u);
  EXPECT_EQ(nextDraw, 0u);  // at the cap nothing is drawn

  level = 30;  // from level 25 on: 1 in 50
  whirlpools.clear();
  script({51, 5, 5});
  spawnWhirlpool();
  EXPECT_EQ(whirlpools.size(), 1u);
}

// Beyond the map counts as not water: a cell on the edge is drawn again, the one next to
// it may open. Draws run 0..54, so column 55 is never drawn.
TEST_F(WhirlpoolTest, SpawnAtTheMapEdge) {
  script({1, 0, 20, 20, 0, 54, 54});
  spawnWhirlpool();
  ASSERT_EQ(whirlpools.size(), 1u);
  EXPECT_EQ(nextDraw, 7u);
  EXPECT_EQ(mapCell(54, 54), TileWhirlpool);
  EXPECT_EQ(whirlpools[0]->x, 54 * 16 + 8);
}

TEST_F(WhirlpoolTest, NoFreeWaterGivesUpInsteadOfHanging) {
  std::memset(worldMap, TileLand, sizeof worldMap);
  script({1});
  spawnWhirlpool();
  EXPECT_TRUE(whirlpools.empty());
}

}  // namespace
