// gameover.cpp: the high-score card shown before every game and the game-over screen
// after a lost game without a new high score.
#include <string>

#include "assets/art.h"
#include "game/daily.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "gfx/text.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "screens/flow.h"
#include "screens/screens.h"
#include "sea/ports.h"

namespace {

constexpr int WreckSize = 56;  // pixels

// Centres a text of length characters on x = 80, counting 7 pixels a character although
// glyphs advance by 6, so long texts sit a little left of the middle.
int centredX(int length) { return 80 - (7 * length - 7) / 2; }

}  // namespace

void runHighScoreCard() {
  const uint16_t ink = paletteColour(15);
  drawText(49, 10, "High Score", ink);
  char digits[12];
  int length = formatNumber(highScore, digits);
  drawText(centredX(length), 101, digits, ink);
  if (dailyVoyage) {
    // The day sailed, in the picture itself: every platform shows it before each daily game.
    drawText(centredX(12), 44, "Daily voyage", ink);
    const std::string day = dayText(dailyVoyage);
    drawText(centredX(int(day.size())), 56, day.c_str(), ink);
  }
  if (buttonReleased(ButtonPrimary)) {
    playSound(Click);
    startNewGame();
  }
}

void runGameOverScreen() {
  const uint16_t ink = paletteColour(15);
  if (frameTick == 0) rippleOn = !rippleOn;
  // The wreck picture keys on colour 6, so its index-2 sky is drawn.
  const uint8_t* picture = wreckPicture[frameTick / 15];
  if (rippleOn)
    blitRippled(picture, 52, 32, WreckSize, WreckSize, paletteColour(6));
  else
    blitPacked(52, 32, WreckSize, WreckSize, picture, paletteColour(6));
  drawText(42, 10, "Game over...", ink);

  char score[24] = "Score: ";
  int length = 7 + formatNumber(gold, score + 7);
  drawText(centredX(length), 101, score, ink);

  if (buttonReleased(ButtonPrimary)) {
    playMusic(Menu);
    playSound(Click);
    GameState = TitleMenu;
  }
}
