// game_run_test.cpp: whole games played through real frames by the headless runner's
// autopilot: from the title menu through a finished set of islands, and both ways a game
// is lost (a new best score, and a loss line followed by the game-over screen). The loss
// frames carry pirates, cannonballs, barrels and whirlpools, so a sanitizer build catches
// any frame that reads one of them after the level has been cleared.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "game/frame.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/screens.h"
#include "sea/ports.h"
#include "sea/ships.h"
#include "sea/shots.h"
#include "sea/whirlpools.h"
#include "world/level.h"
#include "world/map.h"

// The autopilot belongs to the headless runner's input sources, not to the game library.
#include "fresh_game.h"
#include "input_sources.h"

namespace {

uint8_t keys[SDLK_LAST];

class GameRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = freshgame::powerOn(keys, "run");
    std::srand(7);
  }
  void TearDown() override {
    clearLevel();
    releaseAudio();  // the loading frame opened the sound bank
    GameState = Startup;
    std::system(("rm -rf '" + home + "'").c_str());
  }
  // One frame with the autopilot's buttons.
  void step() {
    std::memset(keys, 0, sizeof keys);
    headlessInputSource("autopilot", frame, keys);
    runFrame();
    frame++;
  }
  // Runs frames until done() holds; false when it has not after limit frames.
  template <typename Done>
  bool runUntil(Done done, long limit) {
    for (long f = 0; f < limit; f++) {
      if (done()) return true;
      step();
    }
    return done();
  }
  std::string scoreFile() {
    std::ifstream in(saveDirectory + "score");
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  // Puts one of everything a level owns around the player's ship, then lets the ship go
  // down: its health is gone and its sinking is one frame from the hand-over.
  void sinkAmongEverything() {
    Ship& p = *playerShip;
    auto pirate = std::make_unique<Ship>(p);
    pirate->kind = 2;
    pirate->x = p.x + 20;
    pirate->health = 3;
    pirate->deathTimer = 500;
    ships.push_back(std::move(pirate));
    launchCannonball(p.x - 30, p.y, 1, 0, 0);
    launchCannonball(p.x + 5, p.y + 5, 0, 0, 1);
    barrels.push_back(std::make_unique<Barrel>(Barrel{p.x, p.y, 0}));
    int cx = p.x / 16, cy = p.y / 16 + 2;
    if (cy < MapSize && mapCell(cx, cy) == TileWater) {
      whirlpools.push_back(std::make_unique<Whirlpool>(Whirlpool{6000, cx * 16 + 8, cy * 16 + 5}));
      mapCell(cx, cy) = TileWhirlpool;
    }
    p.health = 0;
    p.hitTimer = 0;
    p.deathTimer = 400;
  }
  std::string home;
  long frame = 0;
};

TEST_F(GameRunTest, AutopilotFinishesASetOfIslands) {
  // From the start-up frames, through the credits, the instructions and the high-score card.
  ASSERT_TRUE(runUntil([] { return GameState == AtSea && seaOverlay == None; }, 5000));
  EXPECT_EQ(level, 0);
  EXPECT_EQ(gold, 0);
  EXPECT_EQ(ports.size(), 6u);
  // Lost games go back through the menus, so the pilot keeps playing until five sales.
  ASSERT_TRUE(runUntil([] { return GameState == LevelDialogue; }, 80000))
      << "no set of islands finished in " << frame << " frames";
  EXPECT_EQ(level, 1);
  EXPECT_EQ(deliveries, 5);
  const int goldAtTheEnd = gold;
  // Closing the level-complete line builds the next set of islands.
  ASSERT_TRUE(runUntil([] { return GameState == AtSea; }, 3000));
  EXPECT_EQ(level, 1);
  EXPECT_EQ(deliveries, 0);
  EXPECT_EQ(gold, goldAtTheEnd + 5);
  EXPECT_EQ(ports.size(), 6u);
  ASSERT_NE(playerShip, nullptr);
  EXPECT_EQ(playerShip->health, 5);
  EXPECT_EQ(ships.size(), 1u);
}

TEST_F(GameRunTest, LossWithANewBestScoreThenALossWithout) {
  // First game: sail until the first sale, then go down among pirates, balls and barrels.
  ASSERT_TRUE(runUntil([] { return GameState == AtSea && deliveries >= 1 && gold > 0; }, 40000))
      << "no sale";
  ASSERT_TRUE(runUntil([] { return seaOverlay == None && playerShip && playerShip->health > 0; },
                       3000));
  const int finalGold = gold;
  ASSERT_GT(finalGold, highScore);
  sinkAmongEverything();
  step();  // the hand-over: the level is cleared in the middle of this frame
  EXPECT_EQ(GameState, HighScoreDialogue);
  EXPECT_EQ(highScore, finalGold);
  EXPECT_EQ(scoreFile(), std::to_string(finalGold));
  EXPECT_EQ(playerShip, nullptr);
  EXPECT_EQ(compassTarget, nullptr);
  EXPECT_TRUE(ships.empty() && shots.empty() && barrels.empty() && whirlpools.empty() &&
              ports.empty());
  EXPECT_EQ(std::string(dialogueBox.text).substr(0, 28), "You got a new high score of ");
  // The message is read and closed; the title menu comes back.
  ASSERT_TRUE(runUntil([] { return GameState == TitleMenu; }, 3000));

  // Second game: sunk at once with 0 gold, which is no best score.
  ASSERT_TRUE(runUntil([] { return GameState == AtSea && seaOverlay == None && playerShip; },
                       3000));
  EXPECT_EQ(gold, 0);
  sinkAmongEverything();
  step();
  EXPECT_EQ(GameState, AtSea);  // the loss line is spoken over the frozen sea
  EXPECT_EQ(seaOverlay, Dialogue);
  EXPECT_EQ(dialogueBox.onDone, &toGameOverScreen);
  ASSERT_NE(playerShip, nullptr);
  // The sea is drawn under the line while it is typed and read.
  ASSERT_TRUE(runUntil([] { return GameState == GameOverScreen; }, 3000));
  EXPECT_EQ(playerShip, nullptr);
  EXPECT_TRUE(ships.empty() && shots.empty() && barrels.empty() && whirlpools.empty() &&
              ports.empty());
  EXPECT_EQ(highScore, finalGold);
  EXPECT_EQ(scoreFile(), std::to_string(finalGold));
  ASSERT_TRUE(runUntil([] { return GameState == TitleMenu; }, 100));
}

// A short soak: many frames of the autopilot and then of random buttons, through lost
// games, menus and dialogues. Its worth is in the sanitizer build, where a stale pointer,
// a leak or undefined behaviour stops it; tools/soak/soak.sh runs the long version.
TEST_F(GameRunTest, ShortSoakWithTheAutopilotAndRandomButtons) {
  for (long f = 0; f < 20000; f++) step();
  long atSea = 0;
  for (long f = 0; f < 20000; f++) {
    std::memset(keys, 0, sizeof keys);
    headlessInputSource("random", frame, keys);
    runFrame();
    frame++;
    atSea += GameState == AtSea;
  }
  EXPECT_GT(atSea, 0);  // the buttons did get a game going
}

}  // namespace
