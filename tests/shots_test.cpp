// shots_test.cpp: firing, the flight and splash of a cannonball, the hit test and what a
// hit does, and the barrels of ammunition (spawning, pickup, the full-ammunition notice).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/random.h"
#include "screens/dialogue.h"
#include "sea/ports.h"
#include "sea/seaframe.h"
#include "sea/ships.h"
#include "sea/shots.h"
#include "world/map.h"
#include "scripted_random.h"

namespace {

std::vector<int> effects;
std::vector<int> tracks;
int fakeChunk(int effect) {
  effects.push_back(effect);
  return 0;
}
int fakeTrack(int track) {
  tracks.push_back(track);
  return 0;
}
void fakeHalt() {}

int count(const std::vector<int>& v, int value) {
  int n = 0;
  for (int x : v) n += x == value;
  return n;
}

Ship* addShip(int x, int y, int kind) {
  auto s = std::make_unique<Ship>();
  *s = Ship{};
  s->x = x;
  s->y = y;
  s->faceX = 1;
  s->sailFrame = -1;
  s->health = 5;
  s->deathTimer = 500;
  s->kind = kind;
  s->waypointX = s->waypointY = -1;
  ships.push_back(std::move(s));
  return ships.back().get();
}

class Shots : public ::testing::Test {
 protected:
  MixerPort savedMixer;
  void SetUp() override {
    savedMixer = mixerPort;
    mixerPort = {fakeChunk, fakeTrack, fakeHalt};
    effects.clear();
    tracks.clear();
    sfxEnabled = 1;
    musicEnabled = 1;
    currentTrack = InGame;
    rumbleFrames = 0;
    std::memset(worldMap, TileWater, sizeof worldMap);
    ships.clear();
    shots.clear();
    barrels.clear();
    playerShip = addShip(400, 400, 0);
    ammo = 6;
    seaOverlay = None;
    actionIcon = 0;
    actionIconTimer = 0;
  }
  void TearDown() override {
    setRandomSource(nullptr);
    mixerPort = savedMixer;
    ships.clear();
    shots.clear();
    barrels.clear();
    playerShip = nullptr;
    seaOverlay = None;
  }
  const Camera camera = {0, 0};
};

TEST_F(Shots, NothingFiredWithoutAmmoOrWhileBusyOrSunk) {
  void (*const states[])(Ship&) = {
      [](Ship&) { ammo = 0; },
      [](Ship& s) { s.fireTimer = 1; },
      [](Ship& s) { s.hitTimer = 1; },
      [](Ship& s) { s.health = 0; },
  };
  for (auto setState : states) {
    ammo = 6;
    playerShip->fireTimer = playerShip->hitTimer = 0;
    playerShip->health = 5;
    setState(*playerShip);
    int ammoBefore = ammo;
    firePlayerShot(1);
    EXPECT_TRUE(shots.empty());
    EXPECT_TRUE(effects.empty());
    EXPECT_EQ(ammo, ammoBefore);
    EXPECT_EQ(rumbleFrames, 0);
  }
  playerShip = nullptr;
  firePlayerShot(1);   // after the level is cleared
  EXPECT_TRUE(shots.empty());
}

TEST_F(Shots, BroadsidesLeaveSidewaysFromTheHeading) {
  struct Case {
    int faceX, faceY, side, vx, vy;
  } cases[] = {
      {1, 0, 1, 0, 1},     // heading east, right is south
      {1, 0, 0, 0, -1},
      {0, -1, 1, 1, 0},    // heading north, right is east
      {0, -1, 0, -1, 0},
      {-1, 1, 1, -1, -1},  // heading south-west, right is north-west
      {-1, 1, 0, 1, 1},
  };
  for (const Case& c : cases) {
    shots.clear();
    effects.clear();
    rumbleFrames = 0;
    ammo = 3;
    playerShip->fireTimer = 0;
    playerShip->faceX = c.faceX;
    playerShip->faceY = c.faceY;
    firePlayerShot(c.side);
    ASSERT_EQ(shots.size(), 1u);
    const Cannonball& b = *shots[0];
    EXPECT_EQ(b.life, 50);
    EXPECT_EQ(b.fromPlayer, 1);
    EXPECT_EQ(b.x, 400 + c.faceX);
    EXPECT_EQ(b.y, 400);
    EXPECT_EQ(b.vx, c.vx);
    EXPECT_EQ(b.vy, c.vy);
    EXPECT_EQ(ammo, 2);
    EXPECT_EQ(playerShip->fireSide, c.side);
    EXPECT_EQ(playerShip->fireTimer, 16);
    EXPECT_EQ(effects, std::vector<int>{Shoot});
    EXPECT_EQ(rumbleFrames, 6);
  }
  // Both buttons in one frame: the second shot fails on the firing timer.
  firePlayerShot(0);
  EXPECT_EQ(shots.size(), 1u);
}

TEST_F(Shots, BallFliesSplashesAndIsGoneOnThe51stUpdate) {
  launchCannonball(100, 50, 1, -1, 0);
  for (int update = 1; update <= 51; update++) {
    updateShots(camera);
    if (update <= 50) {
      ASSERT_EQ(shots.size(), 1u) << update;
      EXPECT_EQ(shots[0]->life, 50 - update);
      EXPECT_EQ(shots[0]->x, 100 + update);
      EXPECT_EQ(shots[0]->y, 50 - update);
    }
    // The splash sound comes once, as the ball falls in (life 7, the 43rd update).
    EXPECT_EQ(count(effects, Miss), update >= 43 ? 1 : 0) << update;
  }
  EXPECT_TRUE(shots.empty());
}

TEST_F(Shots, StillBallStaysWhereItWasFired) {
  launchCannonball(100, 50, 0, 0, 0);
  for (int update = 0; update < 50; update++) updateShots(camera);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0]->x, 100);
  EXPECT_EQ(shots[0]->y, 50);
  updateShots(camera);
  EXPECT_TRUE(shots.empty());
}

TEST_F(Shots, TargetBoxEdges) {
  // A pirate at (100, 100) heading east: box columns 97..112, rows 93..113. Heading west
  // moves the box two pixels left. Ball points: (x+3, y), (x+7, y), (x+1, y+6), (x+7, y+6).
  struct Case {
    int faceX, bx, by;
    bool hit;
  } cases[] = {
      {1, 90, 100, true},  {1, 89, 100, false},   // left edge meets x + 7
      {1, 111, 100, true}, {1, 112, 100, false},  // right edge meets x + 1
      {1, 100, 87, true},  {1, 100, 86, false},   // top edge meets y + 6
      {1, 100, 113, true}, {1, 100, 114, false},  // bottom edge meets y
      {1, 90, 87, true},   {1, 89, 87, false},    // top-left corner by (x + 7, y + 6) alone
      {1, 111, 107, true}, {1, 111, 108, false},  // bottom-right corner by (x + 1, y + 6)
      {-1, 88, 100, true}, {-1, 87, 100, false},
      {-1, 109, 100, true}, {-1, 110, 100, false},
  };
  for (const Case& c : cases) {
    ships.resize(1);
    Ship* pirate = addShip(100, 100, 1);
    pirate->faceX = c.faceX;
    shots.clear();
    launchCannonball(c.bx, c.by, 0, 0, 1);
    hitShip(pirate);
    EXPECT_EQ(pirate->health, c.hit ? 4 : 5) << c.faceX << " " << c.bx << "," << c.by;
    EXPECT_EQ(shots.size(), c.hit ? 0u : 1u);
  }
}

TEST_F(Shots, HitSideTableByVelocityAndHeading) {
  auto row = [](int vx, int vy) { return 3 * (vx + 1) + (vy + 1); };
  EXPECT_EQ(hitSideTable[row(-1, -1)][row(0, -1)], 1);
  EXPECT_EQ(hitSideTable[row(-1, -1)][row(0, 1)], 0);
  EXPECT_EQ(hitSideTable[row(-1, 0)][row(-1, 1)], 0);
  EXPECT_EQ(hitSideTable[row(0, 0)][row(-1, 1)], 1);
  EXPECT_EQ(hitSideTable[row(0, 1)][row(0, 0)], 1);
  EXPECT_EQ(hitSideTable[row(0, 1)][row(1, 1)], 0);
  EXPECT_EQ(hitSideTable[row(1, -1)][row(0, 1)], 1);
  EXPECT_EQ(hitSideTable[row(1, 0)][row(1, 1)], 1);
  EXPECT_EQ(hitSideTable[row(1, 1)][row(1, 0)], 1);
  EXPECT_EQ(hitSideTable[row(1, 1)][row(1, 1)], 0);

  // A hit takes the look from the table whatever the ship showed before.
  Ship* pirate = addShip(100, 100, 2);
  pirate->faceX = 1;
  pirate->faceY = 1;
  pirate->hitSide = 0;
  launchCannonball(100, 100, 1, 0, 1);
  hitShip(pirate);
  EXPECT_EQ(pirate->hitSide, 1);
  pirate->hitSide = 1;
  launchCannonball(100, 100, 0, 1, 1);
  hitShip(pirate);
  EXPECT_EQ(pirate->hitSide, 0);
}

TEST_F(Shots, NobodyIsHitByTheirOwnSidesBalls) {
  Ship* pirate = addShip(100, 100, 1);
  Ship* player = playerShip;
  player->x = 100;
  player->y = 100;
  launchCannonball(100, 100, 0, 0, 0);   // a pirate's ball: passes through pirates
  hitShip(pirate);
  EXPECT_EQ(pirate->health, 5);
  hitShip(player);
  EXPECT_EQ(player->health, 4);
  EXPECT_EQ(player->hitTimer, 16);
  EXPECT_TRUE(shots.empty());

  launchCannonball(100, 100, 0, 0, 1);   // the player's ball: passes through the player
  hitShip(player);
  EXPECT_EQ(player->health, 4);
  hitShip(pirate);
  EXPECT_EQ(pirate->health, 4);
  EXPECT_EQ(count(effects, Hit), 2);
  EXPECT_EQ(rumbleFrames, 12);
}

TEST_F(Shots, SplashesAndWrecksAreNotHit) {
  Ship* pirate = addShip(100, 100, 1);
  launchCannonball(100, 100, 0, 0, 1);
  shots[0]->life = 7;
  hitShip(pirate);
  EXPECT_EQ(pirate->health, 5);
  shots[0]->life = 8;
  pirate->health = 0;
  hitShip(pirate);
  EXPECT_EQ(pirate->health, 0);
  EXPECT_EQ(shots.size(), 1u);
}

TEST_F(Shots, SeveralHitsInOneFrameUntilSunkAndDangerMusicAtOnePoint) {
  Ship* player = playerShip;
  player->health = 3;
  for (int i = 0; i < 4; i++) launchCannonball(player->x, player->y, 0, 0, 0);
  hitShip(player);
  // Three balls sink it; the fourth (the first in the list, tested last) stays.
  EXPECT_EQ(player->health, 0);
  EXPECT_EQ(shots.size(), 1u);
  EXPECT_EQ(count(effects, Hit), 3);
  EXPECT_EQ(tracks, std::vector<int>{Danger});
}

TEST_F(Shots, BarrelsSpawnOnOpenWaterAwayFromTheEdge) {
  // 9 barrels: no draw at all.
  for (int i = 0; i < 9; i++) barrels.push_back(std::make_unique<Barrel>(Barrel{0, 0, 0}));
  scriptDraws({});
  spawnBarrel();
  EXPECT_EQ(barrels.size(), 9u);

  barrels.resize(8);
  mapCell(20, 31) = TileLand;   // neighbour of (20, 30)
  // Odds 1 in 400; then (0, 5) has no neighbour west of the map, (20, 30) touches land.
  scriptDraws({401, 0, 5, 20, 30, 55 + 21, 30});
  spawnBarrel();
  ASSERT_EQ(barrels.size(), 9u);
  EXPECT_EQ(barrels.back()->x, 21 * 16 + 8);
  EXPECT_EQ(barrels.back()->y, 30 * 16 + 5);
  EXPECT_EQ(barrels.back()->noticeShown, 0);
  EXPECT_EQ(scriptAt, script.size());

  barrels.resize(0);
  scriptDraws({2});
  spawnBarrel();
  EXPECT_TRUE(barrels.empty());
}

TEST_F(Shots, BarrelSpawnGivesUpOnAMapWithoutOpenWater) {
  std::memset(worldMap, TileLand, sizeof worldMap);
  for (int cx = 0; cx < MapSize; cx += 2) mapCell(cx, 10) = TileWater;   // no open cell
  scriptDraws({1});
  spawnBarrel();
  EXPECT_TRUE(barrels.empty());
  EXPECT_EQ(scriptAt, 1u);
}

TEST_F(Shots, FullAmmunitionNoticeOncePerTouch) {
  barrels.push_back(std::make_unique<Barrel>(Barrel{408, 392, 0}));   // 8 away on both axes
  ammo = 12;
  pickUpBarrels();
  EXPECT_EQ(seaOverlay, Dialogue);
  EXPECT_EQ(count(effects, Beep), 1);
  EXPECT_EQ(barrels.size(), 1u);
  EXPECT_EQ(barrels[0]->noticeShown, 1);

  seaOverlay = None;
  pickUpBarrels();   // still on it
  EXPECT_EQ(seaOverlay, None);
  EXPECT_EQ(count(effects, Beep), 1);

  playerShip->x -= 1;   // 9 away: no longer touching
  pickUpBarrels();
  EXPECT_EQ(barrels[0]->noticeShown, 0);
  playerShip->x += 1;
  pickUpBarrels();
  EXPECT_EQ(seaOverlay, Dialogue);
  EXPECT_EQ(count(effects, Beep), 2);
  EXPECT_EQ(ammo, 12);
}

TEST_F(Shots, BarrelTopsUpToTwelveAndIsTaken) {
  barrels.push_back(std::make_unique<Barrel>(Barrel{100, 100, 0}));
  barrels.push_back(std::make_unique<Barrel>(Barrel{400, 400, 0}));
  ammo = 9;
  pickUpBarrels();
  EXPECT_EQ(ammo, 12);
  ASSERT_EQ(barrels.size(), 1u);
  EXPECT_EQ(barrels[0]->x, 100);
  EXPECT_EQ(actionIcon, 3);
  EXPECT_EQ(actionIconTimer, 29);
  EXPECT_EQ(seaOverlay, None);

  ammo = 2;
  playerShip->x = playerShip->y = 100;
  pickUpBarrels();
  EXPECT_EQ(ammo, 8);
  EXPECT_TRUE(barrels.empty());
}

}  // namespace
