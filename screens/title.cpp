// title.cpp: the title screen (animated logo, five-item menu, sound test), its menu
// actions and the rippled picture blit it shares with the game-over screen.
#include "assets/art.h"
#include "assets/font.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "gfx/text.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/screens.h"
#include "screens/script.h"

// The title screen advances one frame per call: drawLogo steps the animation, then the buttons
// move menuCursor, and that one index picks the indented label, the pointer's row and the entry of
// menuActions that A runs. Actions leave the screen by setting GameState. The game-over screen
// shares rippleOn and blitRippled, so the ripple carries on from whichever state the other screen
// left.
int menuCursor = 0;
int titleTick = 64;
int rippleOn = 0;

namespace {

constexpr int MenuItems = 5;
constexpr int LogoWidth = 120;
constexpr int LogoHeight = 60;
constexpr int GlintFrames = 16;   // titleLogo frames 16..31
constexpr int TitleCycle = 128;   // ticks: three idle loops, then one glint

// Indexed by menuCursor, so the order must match menuLabels; the icon checks for items 3 and 4
// rely on it too.
void (*const menuActions[])() = {
    menuPlay,          // "Play"
    menuInstructions,  // "Instructions"
    showCredits,       // "Credits"
    toggleMusic,       // "Music"
    toggleSfx,         // "SFX"
};
static_assert(sizeof menuActions / sizeof menuActions[0] == MenuItems, "one action per item");

void drawLogo() {
  titleTick++;
  if (titleTick >= TitleCycle) titleTick = 0;
  // Ticks 0 to 96 loop frames 0 to 15, two ticks each; 97 gives 16 + 48 % 16 = 16 and 127 gives
  // 31.
  int frame = titleTick <= 96 ? (titleTick % 32) / 2 : GlintFrames + (titleTick / 2) % 16;
  if (frameTick == 0) rippleOn = !rippleOn;
  const uint16_t key = paletteColour(2);
  if (rippleOn)
    blitRippled(titleLogo[frame], 20, 2, LogoWidth, LogoHeight, key);
  else
    blitPacked(20, 2, LogoWidth, LogoHeight, titleLogo[frame], key);
}

}  // namespace

void blitRippled(const uint8_t* art, int x0, int y0, int width, int height, uint16_t key) {
  for (int c = 0; c < width; c++) {
    int lift = 0;
    if (c == frameTick || c == frameTick - 1) lift = -1;
    if (c == frameTick + 4 || c == frameTick + 5) lift = 1;
    // A column left of the screen turns into a huge unsigned value, so one comparison rejects both
    // sides.
    unsigned column = unsigned(x0 + c);
    if (column >= unsigned(ScreenWidth)) continue;
    for (int k = 0; k < height / 2; k++) {
      // Each byte holds two pixels, one above the other, with the upper in the high four bits.
      uint8_t byte = art[k * width + c];
      int row = y0 + 2 * k + lift;
      uint16_t upper = uint16_t(basePalette[byte >> 4]);
      uint16_t lower = uint16_t(basePalette[byte & 0x0F]);
      if (upper != key) putPixel(int(column), row, upper);
      if (lower != key) putPixel(int(column), row + 1, lower);
    }
  }
}

void runTitleMenu() {
  const uint16_t ink = paletteColour(15);
  if (buttonReleased(ButtonRight)) soundTestStep();

  drawLogo();

  if (buttonReleased(ButtonUp) && menuCursor > 0) {
    menuCursor--;
    playSound(Beep);
  }
  if (buttonReleased(ButtonDown) && menuCursor < MenuItems - 1) {
    menuCursor++;
    playSound(Beep);
  }

  for (int i = 0; i < MenuItems; i++)
    drawText(i == menuCursor ? 48 : 45, 63 + 11 * i, menuLabels[i], ink);
  blitSprite16(32, 60 + 11 * menuCursor, menuPointer[frameTick > 70 ? 1 : 0], paletteColour(2));
  // The icon sits just past the indented label: 48 + 5 glyphs of 6 + 3 = 81, on the label's row,
  // 63 + 11 * 3 = 96.
  if (menuCursor == 3) drawIcon8(81, 96, soundIcon[musicEnabled ? 0 : 1], ink);
  if (menuCursor == 4) drawIcon8(69, 107, soundIcon[sfxEnabled ? 0 : 1], ink);

  // The click follows the action, so switching effects off is silent and on clicks.
  if (buttonReleased(ButtonPrimary)) {
    menuActions[menuCursor]();
    playSound(Click);
  }
}

void menuPlay() {
  // A saved best also skips the instructions, even when instructionsSeen is 0.
  if (highScore != 0 || instructionsSeen != 0) {
    GameState = HighScoreCard;
  } else {
    GameState = MenuDialogue;
    startDialogue(Captain, instructionsText, toHighScoreCard);
  }
}

void menuInstructions() {
  GameState = MenuDialogue;
  startDialogue(Captain, instructionsText, toTitleMenu);
}

void showCredits() { GameState = CreditsProgrammer; }
