// screens_test.cpp: where the title menu, the credits, the high-score card and the
// game-over screen put their pictures and texts, the logo's frame choice and the ripple.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/art.h"
#include "assets/font.h"
#include "game/daily.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "gfx/text.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "screens/flow.h"
#include "screens/screens.h"
#include "screens/script.h"
#include "sea/ports.h"

namespace {

uint8_t keys[SDLK_LAST];

std::vector<uint16_t> picture() { return std::vector<uint16_t>(frameBuffer, frameBuffer + 19200); }

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(keys, 0, sizeof keys);
    std::memset(buttonHold, 0, sizeof buttonHold);
    keyState = keys;
    fillPalettes();
    clearFrame();
    rippleOn = 0;
    frameTick = 30;
    menuCursor = 0;
    titleTick = 64;
  }
  void TearDown() override { GameState = Startup; }
  // Runs screen on a blank picture and returns what it drew.
  std::vector<uint16_t> shot(void (*screen)()) {
    clearFrame();
    screen();
    return picture();
  }
};

TEST_F(ScreensTest, HighScoreCardCentresTheNumber) {
  const uint16_t ink = paletteColour(15);
  // Seven pixels a character in the centring, so longer numbers sit left of the middle.
  const struct {
    int score;
    const char* text;
    int x;
  } cases[] = {{0, "0", 80}, {7, "7", 80}, {1234, "1234", 70}, {-15, "-15", 73}};
  for (const auto& c : cases) {
    highScore = c.score;
    auto drawnCard = shot(runHighScoreCard);
    clearFrame();
    drawText(49, 10, "High Score", ink);
    drawText(c.x, 101, c.text, ink);
    EXPECT_EQ(drawnCard, picture()) << c.score;
  }
}

// A daily game's card names its day in the picture; an ordinary card is as it always was.
TEST_F(ScreensTest, DailyHighScoreCardNamesItsDay) {
  const uint16_t ink = paletteColour(15);
  highScore = 90;
  dailyVoyage = 20270110;
  auto drawnCard = shot(runHighScoreCard);
  dailyVoyage = 0;
  clearFrame();
  drawText(49, 10, "High Score", ink);
  drawText(77, 101, "90", ink);
  drawText(42, 44, "Daily voyage", ink);
  drawText(49, 56, "2027-01-10", ink);
  EXPECT_EQ(drawnCard, picture());
  auto ordinaryCard = shot(runHighScoreCard);
  clearFrame();
  drawText(49, 10, "High Score", ink);
  drawText(77, 101, "90", ink);
  EXPECT_EQ(ordinaryCard, picture());
}

TEST_F(ScreensTest, GameOverScreenShowsTheWreckAndTheScore) {
  const uint16_t ink = paletteColour(15);
  gold = 0;
  frameTick = 31;
  auto drawnScreen = shot(runGameOverScreen);
  clearFrame();
  // Keyed on colour 6, so the wreck's colour-2 sky is drawn.
  blitPacked(52, 32, 56, 56, wreckPicture[2], paletteColour(6));
  drawText(42, 10, "Game over...", ink);
  drawText(56, 101, "Score: 0", ink);
  EXPECT_EQ(drawnScreen, picture());

  // The ripple switches at the start of each 120-frame cycle only.
  frameTick = 0;
  shot(runGameOverScreen);
  EXPECT_EQ(rippleOn, 1);
  frameTick = 1;
  shot(runGameOverScreen);
  EXPECT_EQ(rippleOn, 1);
}

TEST_F(ScreensTest, TitleMenuLayout) {
  const uint16_t ink = paletteColour(15);
  const uint16_t key = paletteColour(2);
  menuCursor = 3;
  musicEnabled = 0;
  frameTick = 80;  // pointer frame 1
  auto drawnTitle = shot(runTitleMenu);
  clearFrame();
  blitPacked(20, 2, 120, 60, titleLogo[0], key);  // tick 65: idle frame 0
  const int y[5] = {63, 74, 85, 96, 107};
  for (int i = 0; i < 5; i++) drawText(i == 3 ? 48 : 45, y[i], menuLabels[i], ink);
  blitSprite16(32, 93, menuPointer[1], key);
  drawIcon8(81, 96, soundIcon[1], ink);
  EXPECT_EQ(drawnTitle, picture());
  EXPECT_EQ(titleTick, 65);
  musicEnabled = 1;
}

TEST_F(ScreensTest, LogoFrameFollowsTheTitleCounter) {
  const struct {
    int tickBefore;
    int frame;
  } cases[] = {{30, 15}, {64, 0}, {95, 0}, {96, 16}, {97, 17}, {126, 31}, {127, 0}};
  for (const auto& c : cases) {
    titleTick = c.tickBefore;
    auto drawnTitle = shot(runTitleMenu);
    clearFrame();
    blitPacked(20, 2, 120, 60, titleLogo[c.frame], paletteColour(2));
    auto expected = picture();
    // Compare the logo's rows only (above the menu).
    EXPECT_TRUE(std::equal(drawnTitle.begin(), drawnTitle.begin() + 62 * 160, expected.begin()))
        << "tick " << c.tickBefore;
  }
}

TEST_F(ScreensTest, CreditsPagesTextAndPlace) {
  const uint16_t ink = paletteColour(15);
  EXPECT_EQ(std::strlen("@quobb    edricv.io"), 19u);
  const struct {
    int state;
    const char* name;
    int nameX;
    const char* handle;
    int handleX;
  } pages[] = {
      {CreditsProgrammer, "Edric Vanmoorel", 35, "@quobb    edricv.io", 23},
      {CreditsArt, " Pixel Art By: ", 37, "      @lindquo    ", 23},
      {CreditsSound, " Music/SFX By:", 36, "  @harrowbeatsound  ", 21},
  };
  for (int i = 0; i < 3; i++) {
    GameState = pages[i].state;
    auto drawnPage = shot(runCreditsPage);
    clearFrame();
    blitPicture80(creditsPictures[i]);
    drawText(pages[i].nameX, 95, pages[i].name, ink);
    drawText(pages[i].handleX, 105, pages[i].handle, ink);
    EXPECT_EQ(drawnPage, picture()) << i;
  }
}

TEST_F(ScreensTest, RippleLiftsTwoColumnsAndLowersTwo) {
  // An 8 x 2 bar of colour 15; column k's top shows where it was drawn.
  uint8_t bar[8];
  std::memset(bar, 0xFF, sizeof bar);
  frameTick = 1;
  blitRippled(bar, 10, 20, 8, 2, paletteColour(2));
  const int top[8] = {19, 19, 20, 20, 20, 21, 21, 20};
  for (int k = 0; k < 8; k++) {
    int first = -1;
    for (int y = 17; y < 25 && first < 0; y++)
      if (frameBuffer[y * 160 + 10 + k] == paletteColour(15)) first = y;
    EXPECT_EQ(first, top[k]) << "column " << k;
  }
}

}  // namespace
