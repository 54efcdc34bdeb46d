// dialogue.cpp: the one dialogue box (sliding portrait, growing panel, typewriter with paging)
// and the completion actions run when it closes. Drawn by the HUD at sea and by the
// dispatcher in the dialogue-only game states.
#include "game/state.h"
#include "screens/dialogue.h"

#include <cstring>

#include "assets/art.h"
#include "gfx/framebuffer.h"
#include "gfx/text.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "screens/flow.h"
#include "sea/ports.h"
#include "world/level.h"

int seaOverlay = None;
int slideOffset = -20;
int portraitTick = 0;
DialogueBox dialogueBox = {};

namespace {

constexpr int LineChars = 20;            // boxW / 6
constexpr int ContinueMarkerCode = 16;   // font character: a right-pointing triangle
constexpr int PanelMaxWidth = 7;         // fill tiles
constexpr int PortraitSize = 56;         // pixels

DialogueBox& box = dialogueBox;  // the short name used below

bool isBreak(char c) { return c == ' ' || c == '\n'; }

// A blip with the first letter of every word but a page's first; one random draw per blip
// whether or not effects are on.
void talkSoundHook(char c) {
  if (box.speaker == Nobody) return;
  if (box.talkWordFlag) {
    box.talkWordFlag = 0;
    playTalkSound();
  }
  if (isBreak(c)) box.talkWordFlag = 1;
}

// Lays out the page from the start of text, drawing the revealed part; sets consumed and,
// when a third line would start, ends typing.
void layOutPage() {
  const uint16_t ink = paletteColour(15);
  const char* text = box.text;
  int pos = 0;
  int y = box.boxY;
  box.consumed = 0;
  for (;;) {
    while (pos < box.revealed && isBreak(text[pos])) pos++;
    if (pos >= box.revealed) {
      // Blanks at the very end of a text belong to the last page, so it can finish.
      if (pos >= box.length) box.consumed = box.length;
      return;
    }
    // The look-ahead reads unrevealed text too, so a word being typed never jumps lines.
    int lineLength = 0;
    for (int l = LineChars; l >= 2; l--) {
      if (pos + l >= box.length || isBreak(text[pos + l])) {
        lineLength = l;
        break;
      }
    }
    // A word longer than a line is cut after 20 characters and goes on in the next line.
    bool hardBreak = lineLength == 0;
    if (hardBreak) lineLength = LineChars;

    int next = -1;  // where the next line starts once this one has ended
    for (int k = 0; k < lineLength && next < 0; k++) {
      int i = pos + k;
      if (i >= box.length) {
        next = box.length;
      } else if (i >= box.revealed) {
        return;  // the visible text runs out inside this line
      } else if (text[i] == '\n') {
        next = i + 1;  // an early line end, consumed without drawing
      } else {
        drawShadowedGlyph(box.boxX + 6 * k, y, uint8_t(text[i]), ink);
      }
    }
    if (next < 0) {
      int end = pos + lineLength;
      if (end >= box.length) {
        next = box.length;
      } else if (hardBreak) {
        next = end;
      } else if (end >= box.revealed) {
        return;  // the break character is not shown yet
      } else {
        next = end + 1;
      }
    }
    pos = next;
    box.consumed = pos;
    y += 12;
    if (y > box.boxY + box.boxH - 12) {
      box.typing = 0;
      box.allDone = 0;
      return;
    }
  }
}

}  // namespace

void startDialogue(int speaker, const char* text, DialogueAction onDone) {
  size_t length = text ? std::strlen(text) : 0;
  if (length > size_t(DialogueTextCapacity - 1)) length = DialogueTextCapacity - 1;
  if (length > 0) std::memmove(box.text, text, length);
  box.text[length] = '\0';
  box.length = int(length);
  box.revealed = 0;
  box.typing = 1;
  box.allDone = 0;
  box.boxX = 18;
  box.boxY = 78;
  box.boxW = 122;
  box.boxH = 30;
  box.panelW = 0;
  box.panelH = 0;
  box.speaker = speaker;
  box.talkWordFlag = 0;
  box.onDone = onDone;
  box.perCharHook = talkSoundHook;
  slideOffset = 0;
  seaOverlay = Dialogue;
}

void drawDialoguePanel() {
  if (frameTick % 8 == 0) {
    portraitTick++;
    if (portraitTick > 7) portraitTick = 0;
  }
  const uint16_t key = paletteColour(2);
  if (box.speaker >= Captain && box.speaker <= MonoclePirate) {
    int set = box.typing == 1 ? 1 : 0;  // talking while typing, idle otherwise
    int frame = set * 32 + (box.speaker - 1) * 8 + portraitTick;
    blitPacked(11, (slideOffset + 1) / 2 + 20, PortraitSize, PortraitSize, portraits[frame], key);
  }

  // Tiles: 0 1 2 top, 3 4 5 middle, 6 7 8 bottom.
  const int w = box.panelW;
  const int h = box.panelH;
  const int right = 16 * w + 24;
  const int bottom = 16 * (h + 5);
  for (int k = 0; k < w; k++) {
    blitSprite16(24 + 16 * k, 64, panelTiles[1], key);
    blitSprite16(24 + 16 * k, bottom, panelTiles[7], key);
  }
  for (int j = 0; j < h; j++) {
    blitSprite16(8, 80 + 16 * j, panelTiles[3], key);
    blitSprite16(right, 80 + 16 * j, panelTiles[5], key);
    for (int k = 0; k < w; k++) blitSprite16(24 + 16 * k, 80 + 16 * j, panelTiles[4], key);
  }
  blitSprite16(8, 64, panelTiles[0], key);
  blitSprite16(right, 64, panelTiles[2], key);
  blitSprite16(8, bottom, panelTiles[6], key);
  blitSprite16(right, bottom, panelTiles[8], key);

  if (box.panelH == 0) box.panelH = 1;
  if (box.panelW < PanelMaxWidth) box.panelW++;
  if (slideOffset >= -19) slideOffset -= 2;
}

void runTypewriter() {
  if (box.revealed < box.length) box.revealed++;
  layOutPage();

  if (box.typing == 1 && box.revealed > 0) box.perCharHook(box.text[box.revealed - 1]);
  // Also true on the frame a page fills up with the last words of the text.
  if (box.consumed == box.length) {
    box.typing = 0;
    box.allDone = 1;
  }

  if (box.typing == 0 && frameTick % 24 > 8)
    drawShadowedGlyph(153, box.boxY - 1, ContinueMarkerCode, paletteColour(15));

  if (buttonReleased(ButtonPrimary) || buttonReleased(ButtonStart)) {
    if (box.allDone) {
      playSound(Click);
      if (box.onDone) box.onDone();  // may start the next dialogue
    } else if (!box.typing) {
      playSound(Click);
      int rest = box.length - box.consumed;
      std::memmove(box.text, box.text + box.consumed, size_t(rest));
      box.text[rest] = '\0';
      box.length = rest;
      box.revealed = 0;
      box.allDone = 0;
      box.typing = 1;
    }
  }
}

void resumeSea() { seaOverlay = None; }

void cargoNoticeDone() {
  cargo++;
  actionIcon = 1;  // cargo
  actionIconTimer = 29;
  seaOverlay = None;
}

void toHighScoreCard() { GameState = HighScoreCard; }

void toTitleMenu() { GameState = TitleMenu; }

void toGameOverScreen() {
  clearLevel();
  playSound(GameOver);
  rumbleFrames = 0;
  GameState = GameOverScreen;
}

void toTitleWithMusic() {
  GameState = TitleMenu;
  playMusic(Menu);
}
