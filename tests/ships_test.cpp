// ships_test.cpp: the per-frame ship update (timers, spin, sinking and removal), pirate
// behaviour with scripted draws, pirate arrivals, and the depth-sorted ship drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/art.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/random.h"
#include "screens/dialogue.h"
#include "sea/ports.h"
#include "sea/seaframe.h"
#include "sea/ships.h"
#include "sea/shots.h"
#include "sea/whirlpools.h"
#include "world/map.h"
#include "scripted_random.h"

namespace {

std::vector<int> effects;
int fakeChunk(int effect) {
  effects.push_back(effect);
  return 0;
}
int fakeTrack(int) { return 0; }
void fakeHalt() {}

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
  s->weave = 1;
  s->pathTimer = 30;
  s->waypointX = s->waypointY = -1;
  ships.push_back(std::move(s));
  return ships.back().get();
}

class Ships : public ::testing::Test {
 protected:
  MixerPort savedMixer;
  void SetUp() override {
    savedMixer = mixerPort;
    mixerPort = {fakeChunk, fakeTrack, fakeHalt};
    effects.clear();
    sfxEnabled = 1;
    rumbleFrames = 0;
    std::memset(worldMap, TileWater, sizeof worldMap);
    ships.clear();
    shots.clear();
    barrels.clear();
    whirlpools.clear();
    level = 0;
    frameTick = 0;
    fillPalettes();
    playerShip = addShip(400, 400, 0);
    scriptDraws({});
  }
  void TearDown() override {
    setRandomSource(nullptr);
    mixerPort = savedMixer;
    ships.clear();
    shots.clear();
    barrels.clear();
    playerShip = nullptr;
    level = 0;
  }
};

TEST_F(Ships, OneAnimationTimerRunsDownPerFrame) {
  Ship* s = playerShip;
  s->fireTimer = 2;
  s->hitTimer = 16;
  s->sailFrame = 3;
  updateShips();
  updateShips();
  // The hit shake waits for the broadside, and the sails wait for both.
  EXPECT_EQ(s->fireTimer, 0);
  EXPECT_EQ(s->hitTimer, 16);
  EXPECT_EQ(s->sailFrame, 3);
  for (int i = 0; i < 16; i++) updateShips();
  EXPECT_EQ(s->hitTimer, 0);
  EXPECT_EQ(s->sailFrame, 3);
  for (int i = 0; i < 10; i++) updateShips();
  EXPECT_EQ(s->sailFrame, -1);
}

TEST_F(Ships, SpinWalksTheStepsBackwardsEveryFiveFrames) {
  Ship* s = playerShip;
  s->spinTimer = 120;
  updateShips();   // 119 / 5 = 23, step 7
  EXPECT_EQ(s->spinTimer, 119);
  EXPECT_EQ(s->faceX, 1);
  EXPECT_EQ(s->faceY, 1);
  for (int i = 0; i < 4; i++) updateShips();   // 115 / 5 = 23 still
  EXPECT_EQ(s->faceY, 1);
  updateShips();   // 114 / 5 = 22, step 6
  EXPECT_EQ(s->faceX, 1);
  EXPECT_EQ(s->faceY, 0);
  s->spinTimer = 1;
  updateShips();   // 0: step 0
  EXPECT_EQ(s->faceX, -1);
  EXPECT_EQ(s->faceY, 0);
  updateShips();
  EXPECT_EQ(s->spinTimer, 0);
}

TEST_F(Ships, SunkPirateIsRemovedOnlyWhenItsTimeIsUp) {
  Ship* first = addShip(100, 100, 1);
  Ship* sunk = addShip(200, 200, 2);
  Ship* last = addShip(300, 300, 3);
  sunk->health = 0;
  sunk->deathTimer = 2;
  sunk->waypointX = 50;
  sunk->waypointY = 60;
  first->health = last->health = 0;   // wrecks that stay for a while
  scriptDraws({});
  updateShips();
  ASSERT_EQ(ships.size(), 4u);
  EXPECT_EQ(sunk->deathTimer, 1);
  EXPECT_EQ(sunk->waypointX, -1);
  EXPECT_EQ(sunk->waypointY, -1);
  updateShips();
  ASSERT_EQ(ships.size(), 3u);
  EXPECT_EQ(ships[0].get(), playerShip);
  EXPECT_EQ(ships[1].get(), first);
  EXPECT_EQ(ships[2].get(), last);
  EXPECT_EQ(first->deathTimer, 498);
  EXPECT_EQ(last->deathTimer, 498);

  // The player's wreck stays in the list whatever its timer says.
  playerShip->health = 0;
  playerShip->deathTimer = 1;
  updateShips();
  EXPECT_EQ(ships[0].get(), playerShip);
  EXPECT_EQ(playerShip->deathTimer, 0);
}

TEST_F(Ships, HitsComeFirstAndASinkingPirateDoesNothingMore) {
  // The hit lands before the timers run, so the shake has already lost a frame, and the
  // health left after it decides between behaviour and sinking in the same update.
  Ship* pirate = addShip(200, 200, 1);
  pirate->health = 1;
  pirate->waypointX = 216;
  pirate->waypointY = 192;
  launchCannonball(200, 200, 1, 0, 1);
  scriptDraws({});   // no behaviour, so no draws
  updateShips();
  EXPECT_EQ(pirate->health, 0);
  EXPECT_EQ(pirate->hitTimer, 15);
  EXPECT_EQ(pirate->deathTimer, 499);
  EXPECT_EQ(pirate->waypointX, -1);
  EXPECT_EQ(pirate->x, 200);
  EXPECT_TRUE(shots.empty());
}

TEST_F(Ships, PirateLevelWithThePlayerFiresAStillBall) {
  // The player is kept off the list here, so its own hit test does not take the ball
  // in the same update.
  std::unique_ptr<Ship> player = std::move(ships[0]);
  ships.clear();
  Ship* pirate = addShip(405, 393, 1);
  pirate->faceX = 1;
  pirate->faceY = 1;
  // Far test on x, then on y (both too close), then the 1 in 55 firing draw.
  scriptDraws({0, 0, 56});
  updateShips();
  EXPECT_EQ(scriptAt, 3u);
  EXPECT_EQ(pirate->faceX, 0);
  EXPECT_EQ(pirate->faceY, 0);
  EXPECT_EQ(directionIndex(pirate->faceX, pirate->faceY), 4);
  ASSERT_EQ(shots.size(), 1u);
  const Cannonball& b = *shots[0];
  EXPECT_EQ(b.fromPlayer, 0);
  EXPECT_EQ(b.life, 50);
  EXPECT_EQ(b.x, 405);
  EXPECT_EQ(b.y, 393);
  EXPECT_EQ(b.vx, 0);
  EXPECT_EQ(b.vy, 0);
  EXPECT_EQ(pirate->fireSide, 0);
  EXPECT_EQ(pirate->fireTimer, 16);   // timers ran down before the pirate acted
  EXPECT_EQ(effects, std::vector<int>{Shoot});
  EXPECT_EQ(rumbleFrames, 6);
}

TEST_F(Ships, PirateAimsItsLeftBroadsideAndFiresTowardThePlayer) {
  std::unique_ptr<Ship> player = std::move(ships[0]);
  ships.clear();
  struct Case {
    int x, y, faceX, faceY, vx, vy;
  } cases[] = {
      {390, 390, -1, 1, 1, 1},   // player below right
      {410, 400, 0, -1, -1, 0},  // player left, level
      {400, 415, 1, 0, 0, -1},   // player above
      {392, 408, 1, 1, 1, -1},   // 8 pixels off on both axes
  };
  for (const Case& c : cases) {
    ships.clear();
    shots.clear();
    Ship* pirate = addShip(c.x, c.y, 1);
    scriptDraws({0, 0, 1});
    updateShips();
    EXPECT_EQ(pirate->faceX, c.faceX) << c.x << "," << c.y;
    EXPECT_EQ(pirate->faceY, c.faceY) << c.x << "," << c.y;
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]->x, c.x + c.faceX);
    EXPECT_EQ(shots[0]->vx, c.vx);
    EXPECT_EQ(shots[0]->vy, c.vy);
  }
}

TEST_F(Ships, DistanceAndFiringOddsFollowTheLevel) {
  std::unique_ptr<Ship> player = std::move(ships[0]);
  ships.clear();
  struct Case {
    int level, distance;
    std::vector<int> draws;
    bool fires;
  } cases[] = {
      // Level 0: reach 20..29 on each axis, 1 in 55.
      {0, 25, {5}, false},          // 25 >= 5 + 20: far, no firing draw
      {0, 25, {6, 0, 56}, true},    // x too close, y level: close, 56 % 55 == 1
      {0, 25, {6, 0, 6}, false},
      {2, 24, {9, 0, 36}, true},    // level 2: reach 16..25, 1 in 35
      {2, 25, {9}, false},
      // From level 5 on: reach 10..19, 1 in 5.
      {5, 18, {9, 0, 6}, true},
      {9, 18, {9, 0, 6}, true},
      {9, 18, {9, 0, 7}, false},
      {9, 19, {9}, false},
  };
  for (const Case& c : cases) {
    ships.clear();
    shots.clear();
    level = c.level;
    addShip(400 - c.distance, 400, 1);
    scriptDraws(c.draws);
    updateShips();
    EXPECT_EQ(scriptAt, c.draws.size()) << "level " << c.level;
    EXPECT_EQ(shots.size(), c.fires ? 1u : 0u) << "level " << c.level;
  }
}

TEST_F(Ships, ClosePirateDoesNotFireWhileBusy) {
  std::unique_ptr<Ship> player = std::move(ships[0]);
  ships.clear();
  Ship* pirate = addShip(400, 400, 1);
  pirate->hitTimer = 5;
  scriptDraws({0, 0});   // no firing draw at all
  updateShips();
  EXPECT_TRUE(shots.empty());
}

TEST_F(Ships, FarPirateFollowsItsWaypointAndWeavesWhenBlocked) {
  Ship* pirate = addShip(200, 200, 1);
  pirate->waypointX = 216;
  pirate->waypointY = 192;   // target row 192 + 4 + 3 = 199
  pirate->pathTimer = 10;
  scriptDraws({0});
  updateShips();
  EXPECT_EQ(pirate->x, 201);
  EXPECT_EQ(pirate->y, 199);
  EXPECT_EQ(pirate->faceX, 1);   // the move's heading replaces the aim
  EXPECT_EQ(pirate->faceY, -1);
  EXPECT_EQ(pirate->pathTimer, 9);
  EXPECT_EQ(pirate->weave, 1);

  // Land ahead and on both sides: both tries fail, the weave flips and it is stuck.
  for (int cx = 11; cx <= 14; cx++)
    for (int cy = 9; cy <= 15; cy++)
      if (cx != 12 || cy != 12) mapCell(cx, cy) = TileLand;
  pirate->x = 12 * 16 + 8;
  pirate->y = 12 * 16 + 1;
  pirate->waypointX = 14 * 16 + 8;
  pirate->waypointY = 11 * 16;
  scriptDraws({0});
  updateShips();
  EXPECT_EQ(pirate->x, 12 * 16 + 8);
  EXPECT_EQ(pirate->weave, -1);
  EXPECT_EQ(pirate->stuckTimer, 199);
}

TEST_F(Ships, PirateSearchesAgainWhenItsPathTimerIsOut) {
  Ship* pirate = addShip(100, 100, 1);
  pirate->pathTimer = 0;
  pirate->waypointX = 40;   // a spinning pirate does not follow
  pirate->waypointY = 40;
  pirate->spinTimer = 50;
  scriptDraws({0, 14});
  updateShips();
  EXPECT_EQ(pirate->pathTimer, 14 % 15 + 5);
  EXPECT_EQ(pirate->x, 100);
}

TEST_F(Ships, PiratesIdleWhileThePlayerIsSunk) {
  Ship* pirate = addShip(400, 400, 1);
  playerShip->health = 0;
  scriptDraws({});
  updateShips();
  EXPECT_EQ(scriptAt, 0u);
  EXPECT_EQ(pirate->faceX, 1);
  EXPECT_TRUE(shots.empty());
}

TEST_F(Ships, ArrivalsAreCappedCountingThePlayer) {
  for (int i = 0; i < 4; i++) addShip(100, 100, 1);
  scriptDraws({});
  spawnPirate();
  EXPECT_EQ(ships.size(), 5u);
  EXPECT_EQ(scriptAt, 0u);

  level = 1;   // the cap grows with the level: one more now
  // Odds, path timer, a cell with land beside it, a good cell, a zero heading drawn
  // again, livery, health.
  mapCell(20, 11) = TileLand;
  scriptDraws({1, 29, 20, 10, 30, 40, 1, 1, 2, 0, 2, 4});
  spawnPirate();
  ASSERT_EQ(ships.size(), 6u);
  EXPECT_EQ(scriptAt, script.size());
  const Ship& p = *ships.back();
  EXPECT_EQ(p.x, 30 * 16 + 6);
  EXPECT_EQ(p.y, 40 * 16 + 1);
  EXPECT_EQ(p.pathTimer, 29 + 25);
  EXPECT_EQ(p.faceX, 1);
  EXPECT_EQ(p.faceY, -1);
  EXPECT_EQ(p.kind, 3);
  EXPECT_EQ(p.health, 4 / 2 + 2);
  EXPECT_EQ(p.sailFrame, -1);
  EXPECT_EQ(p.screenX, -1);
  EXPECT_EQ(p.screenY, -1);
  EXPECT_EQ(p.weave, 1);
  EXPECT_EQ(p.waypointX, -1);
  EXPECT_EQ(p.waypointY, -1);
  EXPECT_EQ(p.deathTimer, 500);
  EXPECT_EQ(p.stuckTimer, 0);
  EXPECT_EQ(p.fireTimer, 0);

  scriptDraws({});
  spawnPirate();
  EXPECT_EQ(ships.size(), 6u);
}

TEST_F(Ships, ArrivalOddsGrowWithTheLevel) {
  struct Case {
    int level, draw;
    bool arrives;
  } cases[] = {
      {0, 701, true},  {0, 201, false},  {4, 601, true},
      {20, 201, true}, {30, 201, true},  {30, 701, false},
  };
  for (const Case& c : cases) {
    ships.resize(1);
    level = c.level;
    if (c.arrives)
      scriptDraws({c.draw, 0, 10, 10, 0, 0, 0, 0});
    else
      scriptDraws({c.draw});
    spawnPirate();
    EXPECT_EQ(ships.size(), c.arrives ? 2u : 1u) << c.level << " " << c.draw;
    EXPECT_EQ(scriptAt, script.size());
  }
}

TEST_F(Ships, ArrivalGivesUpOnAMapWithoutOpenWater) {
  std::memset(worldMap, TileLand, sizeof worldMap);
  scriptDraws({1, 0});
  spawnPirate();
  EXPECT_EQ(ships.size(), 1u);
}

// Drawing: the frame buffer after drawShips compared with the sprites blitted by hand.
class ShipDrawing : public Ships {
 protected:
  std::vector<uint16_t> picture() {
    return std::vector<uint16_t>(frameBuffer, frameBuffer + 160 * 120);
  }
  void blank() { std::fill(frameBuffer, frameBuffer + 160 * 120, uint16_t(0x1234)); }
  std::vector<uint16_t> drawnShips(const Camera& camera) {
    blank();
    drawShips(camera);
    return picture();
  }
  std::vector<uint16_t> byHand(std::initializer_list<std::pair<const Ship*, int>> sprites,
                               const Camera& camera) {
    blank();
    for (auto [s, slot] : sprites)
      blitSprite24(s->x - camera.leftPixel - 12, s->y - camera.topPixel - 12, shipSprites[slot],
                   paletteColour(2));
    return picture();
  }
  // The spray of a ship painted in colour 8 over whatever the picture holds.
  void wakeByHand(std::vector<uint16_t>& picture, const Ship& s, int frame) {
    const uint8_t* wake = shipWake[directionIndex(s.faceX, s.faceY) + 8 * frame];
    int left = s.x - camera.leftPixel - 12, top = s.y - camera.topPixel - 12;
    for (int band = 0; band < 3; band++)
      for (int c = 0; c < 24; c++)
        for (int k = 0; k < 8; k++)
          if (wake[band * 24 + c] & (1 << k))
            picture[(top + 8 * band + k) * 160 + left + c] = paletteColour(8);
  }
  const Camera camera = {320, 352};   // the player at screen (80, 48)
};

int slot(int set, const Ship& s, int frame) {
  return set * 256 + s.kind * 64 + directionIndex(s.faceX, s.faceY) * 8 + frame;
}

TEST_F(ShipDrawing, LowerShipsDrawnOverHigherOnesAndTiesKeepListOrder) {
  Ship* a = addShip(400, 410, 1);
  Ship* b = addShip(408, 410, 2);
  Ship* c = addShip(404, 404, 3);   // earlier y, later in the list
  playerShip->y = 420;
  std::vector<uint16_t> drawn = drawnShips(camera);
  EXPECT_EQ(drawn, byHand({{c, slot(0, *c, 0)}, {a, slot(0, *a, 0)}, {b, slot(0, *b, 0)},
                           {playerShip, slot(0, *playerShip, 0)}},
                          camera));
  EXPECT_NE(drawn, byHand({{a, slot(0, *a, 0)}, {b, slot(0, *b, 0)}, {c, slot(0, *c, 0)},
                           {playerShip, slot(0, *playerShip, 0)}},
                          camera));   // the order shows in the overlaps
  EXPECT_EQ(a->screenX, 400 - 320 - 12);
  EXPECT_EQ(a->screenY, 410 - 352 - 12);
}

TEST_F(ShipDrawing, FiringLookComesBeforeTheHitLook) {
  Ship* s = playerShip;
  s->fireTimer = 3;
  s->fireSide = 1;
  s->hitTimer = 16;
  s->hitSide = 1;
  s->sailFrame = -1;
  // The wake of a firing ship is painted in colour 8 over the sprite.
  blank();
  drawShips(camera);
  std::vector<uint16_t> firing = picture();
  std::vector<uint16_t> sprite = byHand({{s, slot(2, *s, 6)}}, camera);
  wakeByHand(sprite, *s, 6);
  EXPECT_EQ(firing, sprite);
  EXPECT_NE(firing, byHand({{s, slot(2, *s, 6)}}, camera));   // the wake shows

  for (int i = 0; i < 3; i++) updateShips();
  EXPECT_EQ(s->fireTimer, 0);
  EXPECT_EQ(s->hitTimer, 16);
  EXPECT_EQ(drawnShips(camera), byHand({{s, slot(4, *s, 0)}}, camera));
}

TEST_F(ShipDrawing, WrecksUnderTheMapAndFarShipsSkipped) {
  Ship* wreck = addShip(404, 400, 1);
  wreck->health = 0;
  Ship* sinking = addShip(396, 400, 2);
  sinking->health = 0;
  sinking->hitTimer = 12;
  // The player in column 40, off this view: column 23 is too far left to be drawn.
  playerShip->x = 640;
  Ship* farLeft = addShip(380, 400, 3);
  Camera view = {320, 352};
  // Only the sinking ship's explosion is in the depth-sorted pass; the far one is skipped.
  blank();
  drawShips(view);
  std::vector<uint16_t> ships2 = picture();
  blank();
  blitSprite24(396 - 320 - 12, 400 - 352 - 12, explosionSprites[2 * 8 + 2], paletteColour(2));
  EXPECT_EQ(ships2, picture());
  EXPECT_EQ(farLeft->drawn, 1);

  frameTick = 119;
  blank();
  drawWrecks(view);
  std::vector<uint16_t> wrecks = picture();
  blank();
  blitSprite24(404 - 320 - 12, 400 - 352 - 12, wreckSprites[1 * 4 + 3], paletteColour(2));
  blitSprite24(396 - 320 - 12, 400 - 352 - 12, explosionSprites[2 * 8 + 2], paletteColour(2));
  EXPECT_EQ(wrecks, picture());
  EXPECT_EQ(wreck->screenX, 404 - 320 - 12);
}

TEST_F(ShipDrawing, OnlyShipsFarLeftOrAboveArePassedOver) {
  // Cell columns and rows by truncating division: a ship just left of or above the map
  // still counts as column or row 0.
  struct Case {
    int playerX, playerY, x, y;
    bool drawn;
  } cases[] = {
      {640, 640, 384, 640, true},   // column 24 = 40 - 16
      {640, 640, 383, 640, false},  // column 23
      {640, 640, 640, 416, true},   // row 26 = 40 - 14
      {640, 640, 640, 415, false},  // row 25
      {640, 640, 890, 890, true},   // far right and below: left to the blitter
      {256, 224, 8, -8, true},      // x 8 and y -8 read column 0 and row 0
      {272, 224, 8, 100, false},    // column 0 < 17 - 16
      {256, 240, 100, -8, false},   // row 0 < 15 - 14
  };
  for (const Case& c : cases) {
    ships.resize(1);
    playerShip->x = c.playerX;
    playerShip->y = c.playerY;
    Ship* s = addShip(c.x, c.y, 1);
    s->screenX = -999;
    Camera view = {c.playerX - 80, c.playerY - 48};
    drawShips(view);
    EXPECT_EQ(s->screenX != -999, c.drawn) << c.playerX << "," << c.playerY << " " << c.x << ","
                                           << c.y;
    EXPECT_EQ(s->drawn, 1);
  }
}

TEST_F(ShipDrawing, SinkingShipKeepsItsSprayUnderTheExplosion) {
  // Sunk under sail: the hit animation runs the explosion and the spray goes on over it,
  // its frame taken from the hit timer as for a ship still afloat.
  Ship* s = addShip(400, 380, 2);
  s->faceX = -1;
  s->faceY = 1;
  s->health = 0;
  s->hitTimer = 12;
  s->sailFrame = 9;
  blank();
  drawShips(camera);
  std::vector<uint16_t> drawn = picture();
  blank();
  blitSprite24(400 - 320 - 12, 380 - 352 - 12, explosionSprites[2 * 8 + 2], paletteColour(2));
  blitSprite24(68, 36, shipSprites[slot(0, *playerShip, 0)], paletteColour(2));
  std::vector<uint16_t> expected = picture();
  wakeByHand(expected, *s, 2);
  blitSprite24(68, 36, shipSprites[slot(0, *playerShip, 0)], paletteColour(2));
  EXPECT_EQ(drawn, expected);

  // Without sails or a broadside running there is no spray.
  s->sailFrame = -1;
  blank();
  drawShips(camera);
  drawn = picture();
  blank();
  blitSprite24(400 - 320 - 12, 380 - 352 - 12, explosionSprites[2 * 8 + 2], paletteColour(2));
  blitSprite24(68, 36, shipSprites[slot(0, *playerShip, 0)], paletteColour(2));
  EXPECT_EQ(drawn, picture());
}

}  // namespace
