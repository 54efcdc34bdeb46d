// dialogue_test.cpp: the typewriter's page layout read back from the frame buffer, paging
// and closing, talk blips, the continue marker, the portrait slide and the completion actions.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assets/art.h"
#include "assets/font.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/random.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/script.h"
#include "sea/ports.h"

namespace {

uint8_t keys[SDLK_LAST];
std::vector<int> sounds;
std::vector<int> tracks;
int doneCount = 0;

int recordChunk(int effect) {
  sounds.push_back(effect);
  return 0;
}
int recordTrack(int track) {
  tracks.push_back(track);
  return 0;
}
void noHalt() {}
int noJoystick() { return 0; }
void countDone() { doneCount++; }

int count(const std::vector<int>& list, int value) {
  int n = 0;
  for (int v : list) n += v == value;
  return n;
}

// The text drawn in ink from (x, y), one glyph per 6 pixels, trailing blanks dropped.
std::string readLine(int x, int y, int chars) {
  const uint16_t ink = paletteColour(15);
  std::string line;
  for (int k = 0; k < chars; k++) {
    char found = '?';
    for (int code = 32; code < 127 && found == '?'; code++) {
      bool same = true;
      for (int col = 0; col < 5 && same; col++)
        for (int row = 0; row < 8 && same; row++) {
          bool bit = (font5x8[5 * code + col] >> row) & 1;
          bool lit = frameBuffer[(y + row) * ScreenWidth + x + 6 * k + col] == ink;
          same = bit == lit;
        }
      if (same) found = char(code);
    }
    line += found;
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

void pressAndLetGo(int key) {
  keys[key] = 1;
  updateButtons();
  keys[key] = 0;
}

class DialogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(keys, 0, sizeof keys);
    std::memset(buttonHold, 0, sizeof buttonHold);
    std::memset(padDown, 0, sizeof padDown);
    keyState = keys;
    joystickPort.count = noJoystick;
    mixerPort = {recordChunk, recordTrack, noHalt};
    sounds.clear();
    tracks.clear();
    doneCount = 0;
    sfxEnabled = 1;
    musicEnabled = 1;
    currentTrack = NoTrack;
    frameTick = 0;
    seaOverlay = None;
    slideOffset = -20;
    portraitTick = 0;
    fillPalettes();
    clearFrame();
  }
  void TearDown() override { setRandomSource(nullptr); }

  // One typewriter frame on a blank picture, then the buttons are sampled as the loop does.
  void frame() {
    clearFrame();
    runTypewriter();
    updateButtons();
  }

  // Types text to the end, turning each full page with A; returns the pages as drawn.
  std::vector<std::vector<std::string>> pagesOf(const char* text) {
    startDialogue(Captain, text, countDone);
    std::vector<std::vector<std::string>> pages;
    for (int f = 0; f < 5000; f++) {
      clearFrame();
      runTypewriter();
      if (!dialogueBox.typing) {
        pages.push_back({readLine(18, 78, 20), readLine(18, 90, 20)});
        if (dialogueBox.allDone) break;
        pressAndLetGo(SDLK_LALT);  // seen as a release by the next frame
        continue;
      }
      updateButtons();
    }
    EXPECT_TRUE(dialogueBox.allDone) << text;
    return pages;
  }
};

TEST_F(DialogueTest, PagesFollowTheLayoutRules) {
  typedef std::vector<std::vector<std::string>> Pages;
  const struct {
    const char* text;
    Pages pages;
  } cases[] = {
      {"Don't forget to follow @quobb on Twitter!",
       {{"Don't forget to", "follow @quobb on"}, {"Twitter!", ""}}},
      // A newline ends the line early.
      {"Arg!!!!!!!\nDarmanada bakvardian breg banamuke. Sletvum algona!",
       {{"Arg!!!!!!!", "Darmanada bakvardian"}, {"breg banamuke.", "Sletvum algona!"}}},
      {"Now, go find some active ports that will give you cargo! You can see them on your map!",
       {{"Now, go find some", "active ports that"},
        {"will give you cargo!", "You can see them on"},
        {"your map!", ""}}},
      // The first-cargo notice breaks after "more!" although the line has room.
      {"Great! Follow the compass to a port that is willing to buy the cargo, or go pick up "
       "more!\nMake it fast, though! The pirates around here know you have cargo, now!",
       {{"Great! Follow the", "compass to a port"},
        {"that is willing to", "buy the cargo, or go"},
        {"pick up more!", "Make it fast,"},
        {"though! The pirates", "around here know you"},
        {"have cargo, now!", ""}}},
      // Exactly two full lines: finished without a waiting page.
      {"Jasvgad, jindo bara! Hra, hra, hra!!", {{"Jasvgad, jindo bara!", "Hra, hra, hra!!"}}},
      // A word longer than a line is cut after 20 characters.
      {"Supercalifragilisticexpialidocious is long",
       {{"Supercalifragilistic", "expialidocious is"}, {"long", ""}}},
      // A last page of nothing but blanks still finishes.
      {"12345678901234567890 abcdefghijklmnopqrst   ",
       {{"12345678901234567890", "abcdefghijklmnopqrst"}, {"", ""}}},
      {"", {{"", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(pagesOf(c.text), c.pages) << c.text;
}

TEST_F(DialogueTest, InstructionsTakeEighteenPages) {
  auto pages = pagesOf(instructionsText);
  ASSERT_EQ(pages.size(), 18u);
  EXPECT_EQ(pages[0], (std::vector<std::string>{"Ahoy!", "Welcome to these"}));
}

TEST_F(DialogueTest, PageFillsWhenTheBreakAfterItsSecondLineIsRevealed) {
  startDialogue(Captain, greetingLines[0][2], countDone);
  // "Don't forget to" ends with the space at index 15, the second line with the one at 32.
  const struct {
    int frames;
    int consumed;
    int typing;
  } steps[] = {{15, 0, 1}, {16, 16, 1}, {32, 16, 1}, {33, 33, 0}, {40, 33, 0}};
  int done = 0;
  for (const auto& s : steps) {
    while (done < s.frames) {
      frame();
      done++;
    }
    EXPECT_EQ(dialogueBox.consumed, s.consumed) << "after frame " << s.frames;
    EXPECT_EQ(dialogueBox.typing, s.typing) << "after frame " << s.frames;
    EXPECT_EQ(dialogueBox.allDone, 0);
  }
}

TEST_F(DialogueTest, ReleasesWhileTypingAreIgnoredAndTheFillFrameAlreadyTurns) {
  const char* text = greetingLines[0][2];
  startDialogue(Captain, text, countDone);
  for (int f = 0; f < 10; f++) frame();
  pressAndLetGo(SDLK_LALT);
  frame();
  EXPECT_EQ(dialogueBox.revealed, 11);
  EXPECT_STREQ(dialogueBox.text, text);
  EXPECT_EQ(count(sounds, Click), 0);

  while (dialogueBox.revealed < 32) frame();
  pressAndLetGo(SDLK_RETURN);  // Start turns pages too; released on the frame the page fills
  frame();
  EXPECT_STREQ(dialogueBox.text, "Twitter!");
  EXPECT_EQ(dialogueBox.revealed, 0);
  EXPECT_EQ(dialogueBox.typing, 1);
  EXPECT_EQ(count(sounds, Click), 1);
}

TEST_F(DialogueTest, ClosingRunsTheActionOnceAfterAClick) {
  startDialogue(Captain, "Ahoy!", countDone);
  for (int f = 0; f < 20; f++) frame();
  EXPECT_EQ(dialogueBox.allDone, 1);
  EXPECT_EQ(doneCount, 0);
  pressAndLetGo(SDLK_LALT);
  frame();
  EXPECT_EQ(doneCount, 1);
  EXPECT_EQ(count(sounds, Click), 1);
  for (int f = 0; f < 5; f++) frame();
  EXPECT_EQ(doneCount, 1);

  // No action: the click alone, and nothing breaks.
  startDialogue(Nobody, "", nullptr);
  frame();
  pressAndLetGo(SDLK_LALT);
  frame();
  EXPECT_EQ(count(sounds, Click), 2);
}

TEST_F(DialogueTest, ContinueMarkerBlinksFifteenOnNineOff) {
  startDialogue(Captain, "Ahoy!", countDone);
  for (int f = 0; f < 10; f++) frame();
  std::string pattern;
  for (int tick = 0; tick < 24; tick++) {
    frameTick = tick;
    frame();
    bool lit = false;
    for (int y = 77; y < 87; y++)
      for (int x = 153; x < 158; x++) lit |= frameBuffer[y * ScreenWidth + x] == paletteColour(15);
    pattern += lit ? '#' : '.';
  }
  EXPECT_EQ(pattern, ".........###############");
}

int scripted[8];
int scriptedNext = 0;
int scriptedDraw() { return scripted[scriptedNext++ % 8]; }

TEST_F(DialogueTest, TalkBlipsStartEachWordAfterTheFirstAndAlwaysDraw) {
  scripted[0] = 4;  // Talk2
  scripted[1] = 2;  // Talk3
  setRandomSource(scriptedDraw);
  const struct {
    int speaker;
    int sfx;
    int draws;
    std::vector<int> talk;
  } cases[] = {
      {Captain, 1, 2, {Talk2, Talk3}},
      {BlondPirate, 0, 2, {}},  // silent, but the draws still happen
      {Nobody, 1, 0, {}},
  };
  for (const auto& c : cases) {
    scriptedNext = 0;
    sounds.clear();
    sfxEnabled = c.sfx;
    startDialogue(c.speaker, "Hi there you", countDone);
    for (int f = 0; f < 20; f++) frame();
    EXPECT_EQ(scriptedNext, c.draws) << c.speaker;
    EXPECT_EQ(sounds, c.talk) << c.speaker;
  }
}

TEST_F(DialogueTest, PortraitSlidesUpAndPanelGrows) {
  portraitTick = 5;  // carried over from an earlier dialogue
  startDialogue(MonoclePirate, "Oh, blimey...", countDone);
  EXPECT_EQ(portraitTick, 5);
  EXPECT_EQ(seaOverlay, Dialogue);
  std::vector<int> slides, widths;
  for (int f = 0; f < 12; f++) {
    slides.push_back(slideOffset);
    drawDialoguePanel();
    widths.push_back(dialogueBox.panelW);
  }
  EXPECT_EQ(slides, (std::vector<int>{0, -2, -4, -6, -8, -10, -12, -14, -16, -18, -20, -20}));
  EXPECT_EQ(widths, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 7, 7, 7, 7, 7}));
  EXPECT_EQ(dialogueBox.panelH, 1);
  EXPECT_EQ(portraitTick, 1);  // frameTick stayed 0: twelve steps from 5, wrapping after 7
}

// The picture drawDialoguePanel should leave: the portrait, then the panel of W x H fill tiles.
std::vector<uint16_t> expectedPanel(int speaker, int talking, int tick, int slide, int w, int h) {
  clearFrame();
  const uint16_t key = paletteColour(2);
  blitPacked(11, (slide + 1) / 2 + 20, 56, 56, portraits[talking * 32 + (speaker - 1) * 8 + tick],
             key);
  const int xr = 16 * w + 24, yb = 16 * (h + 5);
  for (int k = 0; k < w; k++) blitSprite16(24 + 16 * k, 64, panelTiles[1], key);
  for (int k = 0; k < w; k++) blitSprite16(24 + 16 * k, yb, panelTiles[7], key);
  for (int k = 0; k < h; k++) blitSprite16(8, 80 + 16 * k, panelTiles[3], key);
  for (int k = 0; k < h; k++) blitSprite16(xr, 80 + 16 * k, panelTiles[5], key);
  for (int k = 0; k < w; k++)
    for (int j = 0; j < h; j++) blitSprite16(24 + 16 * k, 80 + 16 * j, panelTiles[4], key);
  blitSprite16(8, 64, panelTiles[0], key);
  blitSprite16(xr, 64, panelTiles[2], key);
  blitSprite16(8, yb, panelTiles[6], key);
  blitSprite16(xr, yb, panelTiles[8], key);
  return std::vector<uint16_t>(frameBuffer, frameBuffer + ScreenWidth * ScreenHeight);
}

TEST_F(DialogueTest, PortraitAndPanelArePlacedFrameByFrame) {
  portraitTick = 2;
  frameTick = 1;  // not a multiple of 8: the portrait frame holds
  startDialogue(BlondPirate, "Hand over ye goods or face the keelhaul!", countDone);
  // Per frame: the slide value it is drawn with and the panel size: four corners first, then
  // one fill row, then one column wider a frame up to seven.
  const struct {
    int slide, w, h;
  } frames[] = {{0, 0, 0}, {-2, 1, 1}, {-4, 2, 1}, {-6, 3, 1}, {-8, 4, 1},
                {-10, 5, 1}, {-12, 6, 1}, {-14, 7, 1}, {-16, 7, 1}, {-18, 7, 1},
                {-20, 7, 1}, {-20, 7, 1}};
  for (const auto& f : frames) {
    auto want = expectedPanel(BlondPirate, 1, 2, f.slide, f.w, f.h);
    clearFrame();
    drawDialoguePanel();
    EXPECT_TRUE(std::equal(want.begin(), want.end(), frameBuffer)) << "slide " << f.slide;
  }
  // A page waiting or the end: the idle set.
  dialogueBox.typing = 0;
  auto want = expectedPanel(BlondPirate, 0, 2, -20, 7, 1);
  clearFrame();
  drawDialoguePanel();
  EXPECT_TRUE(std::equal(want.begin(), want.end(), frameBuffer));
}

TEST_F(DialogueTest, CompletionActions) {
  cargo = 3;
  seaOverlay = Dialogue;
  cargoNoticeDone();
  EXPECT_EQ(cargo, 4);
  EXPECT_EQ(actionIcon, 1);
  EXPECT_EQ(actionIconTimer, 29);
  EXPECT_EQ(seaOverlay, None);

  rumbleFrames = 12;
  seaOverlay = Dialogue;
  toGameOverScreen();
  EXPECT_EQ(GameState, GameOverScreen);
  EXPECT_EQ(rumbleFrames, 0);
  EXPECT_EQ(sounds, std::vector<int>{GameOver});
  EXPECT_EQ(seaOverlay, Dialogue);  // left for the next setupLevel

  toTitleWithMusic();
  EXPECT_EQ(GameState, TitleMenu);
  EXPECT_EQ(tracks, std::vector<int>{Menu});
  toHighScoreCard();
  EXPECT_EQ(GameState, HighScoreCard);
  toTitleMenu();
  EXPECT_EQ(GameState, TitleMenu);
  GameState = Startup;
}

}  // namespace
