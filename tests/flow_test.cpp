// flow_test.cpp: the game-flow state machine driven through whole frames with a fake
// keyboard: start-up, credits, the title menu's actions and sounds, the instructions on the
// way to the first game, the start of a new game and the dialogue-only states.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/frame.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/screens.h"
#include "sea/ports.h"
#include "world/level.h"

#include "fresh_game.h"

namespace {

uint8_t keys[SDLK_LAST];
std::vector<int> sounds;
std::vector<int> tracks;
std::vector<bool> drawn;  // per presented frame: was anything on it

int recordChunk(int effect) {
  sounds.push_back(effect);
  return 0;
}
int recordTrack(int track) {
  tracks.push_back(track);
  return 0;
}
void noHalt() {}
void notePicture() {
  bool any = false;
  for (uint16_t p : frameBuffer) any |= p != paletteColour(0);
  drawn.push_back(any);
}

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = freshgame::powerOn(keys, "flow");
    // This suite hears every sound and track and sees which frames draw anything.
    mixerPort = {recordChunk, recordTrack, noHalt};
    presentHook = notePicture;
    sounds.clear();
    tracks.clear();
    drawn.clear();
    titleTick = 64;
    rippleOn = 0;
    musicEnabled = 1;
    sfxEnabled = 1;
    currentTrack = NoTrack;
    soundTestIndex = 0;
  }
  void TearDown() override {
    clearLevel();
    presentHook = [] {};
    GameState = Startup;
    std::system(("rm -rf '" + home + "'").c_str());
  }

  void run(int frames) {
    for (int f = 0; f < frames; f++) runFrame();
  }
  // Holds the key for one frame; the dispatcher sees its release in the second.
  void tap(int key) {
    keys[key] = 1;
    runFrame();
    keys[key] = 0;
    runFrame();
  }
  int countOf(int sound) {
    int n = 0;
    for (int s : sounds) n += s == sound;
    return n;
  }
  // Turns the pages of the open dialogue with A until its screen is left.
  int readDialogue(int state) {
    int pages = 0;
    for (int f = 0; f < 5000 && GameState == state; f++) {
      if (dialogueBox.typing) {
        runFrame();
      } else {
        tap(SDLK_LALT);
        pages++;
      }
    }
    return pages;
  }
  std::string home;
};

TEST_F(FlowTest, StartupAndLoadingAreBlankThenTheFirstCreditsPage) {
  run(3);
  EXPECT_EQ(drawn, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(GameState, CreditsProgrammer);
  EXPECT_EQ(tracks, std::vector<int>{Menu});
  std::ifstream score(saveDirectory + "score");
  std::stringstream content;
  content << score.rdbuf();
  EXPECT_EQ(content.str(), "0");
}

TEST_F(FlowTest, CreditsFromTheMenuEndWithTheCursorOnPlay) {
  GameState = TitleMenu;
  menuCursor = 2;
  tap(SDLK_LALT);
  EXPECT_EQ(GameState, CreditsProgrammer);
  EXPECT_EQ(menuCursor, 2);
  tap(SDLK_RETURN);  // Start does nothing here
  EXPECT_EQ(GameState, CreditsProgrammer);
  const int pages[] = {CreditsArt, CreditsSound, TitleMenu};
  for (int next : pages) {
    tap(SDLK_LALT);
    EXPECT_EQ(GameState, next);
  }
  EXPECT_EQ(menuCursor, 0);
  EXPECT_EQ(countOf(Click), 4);
}

TEST_F(FlowTest, FirstPlayShowsTheInstructionsThenTheCard) {
  GameState = TitleMenu;
  tap(SDLK_LALT);
  EXPECT_EQ(GameState, MenuDialogue);
  EXPECT_EQ(countOf(Click), 1);
  runFrame();
  EXPECT_EQ(instructionsSeen, 1);
  EXPECT_EQ(readDialogue(MenuDialogue), 18);
  EXPECT_EQ(GameState, HighScoreCard);

  // From now on Play goes straight to the card, although there is still no high score.
  GameState = TitleMenu;
  tap(SDLK_LALT);
  EXPECT_EQ(GameState, HighScoreCard);
  EXPECT_EQ(highScore, 0);
}

TEST_F(FlowTest, InstructionsFromTheMenuReturnToTheTitle) {
  GameState = TitleMenu;
  menuCursor = 1;
  tap(SDLK_LALT);
  EXPECT_EQ(GameState, MenuDialogue);
  EXPECT_EQ(dialogueBox.onDone, &toTitleMenu);
  readDialogue(MenuDialogue);
  EXPECT_EQ(GameState, TitleMenu);
  EXPECT_EQ(instructionsSeen, 1);
  EXPECT_EQ(menuCursor, 1);
}

TEST_F(FlowTest, MenuCursorSoundTestAndSwitches) {
  GameState = TitleMenu;
  tap(SDLK_UP);  // already on "Play": silent
  EXPECT_EQ(menuCursor, 0);
  for (int i = 0; i < 5; i++) tap(SDLK_DOWN);  // the fifth press is at "SFX": silent
  EXPECT_EQ(menuCursor, 4);
  EXPECT_EQ(countOf(Beep), 4);
  tap(SDLK_RETURN);
  EXPECT_EQ(GameState, TitleMenu);

  sounds.clear();
  tap(SDLK_LALT);  // effects off: no click
  EXPECT_EQ(sfxEnabled, 0);
  tap(SDLK_RIGHT);  // the sound test steps on silently
  EXPECT_EQ(soundTestIndex, 1);
  EXPECT_TRUE(sounds.empty());
  tap(SDLK_LALT);  // effects on: clicks
  EXPECT_EQ(sfxEnabled, 1);
  tap(SDLK_RIGHT);
  EXPECT_EQ(sounds, (std::vector<int>{Click, Click}));  // bank entry 1 is Click
  EXPECT_EQ(soundTestIndex, 2);

  tap(SDLK_UP);
  tap(SDLK_LALT);
  EXPECT_EQ(musicEnabled, 0);
  EXPECT_EQ(GameState, TitleMenu);
}

TEST_F(FlowTest, TheCardStartsANewGameWithNoGold) {
  GameState = HighScoreCard;
  gold = 77;
  level = 3;
  cargo = 5;
  tutorialPending = 0;
  tap(SDLK_LALT);
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds[0], Click);
  EXPECT_EQ(GameState, AtSea);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(cargo, 0);
  EXPECT_EQ(tutorialPending, 1);
  EXPECT_EQ(gold, 0);
}

TEST_F(FlowTest, GameOverScreenReturnsToTheTitleWithMusic) {
  GameState = GameOverScreen;
  currentTrack = InGame;
  tap(SDLK_LALT);
  EXPECT_EQ(GameState, TitleMenu);
  EXPECT_EQ(tracks, std::vector<int>{Menu});
  EXPECT_EQ(sounds, std::vector<int>{Click});
}

TEST_F(FlowTest, DialogueStatesDrawOnlyTheBoxAndUnknownStatesNothing) {
  startDialogue(Captain, "Ahoy!", toTitleMenu);
  GameState = LevelDialogue;
  runFrame();
  EXPECT_TRUE(drawn.back());
  EXPECT_EQ(instructionsSeen, 0);  // only the instructions state sets it

  GameState = 42;
  runFrame();
  EXPECT_FALSE(drawn.back());
  EXPECT_EQ(GameState, 42);
}

}  // namespace
