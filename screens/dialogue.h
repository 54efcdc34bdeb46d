// dialogue.h: the one dialogue box (portrait, panel, typewriter) every screen talks through,
// what covers sea play, and the actions run when a dialogue closes.
#pragma once

enum Speaker { Nobody = 0, Captain = 1, HornedPirate = 2, BlondPirate = 3, MonoclePirate = 4 };
enum SeaOverlay { None = 0, Chart = 1, Dialogue = 2 };

typedef void (*DialogueAction)();

constexpr int DialogueTextCapacity = 1024;  // longest text of the game (604) with room to spare

// The one dialogue box. startDialogue fills it; the typewriter advances it every frame.
struct DialogueBox {
  char text[DialogueTextCapacity];  // owned copy: the current page and everything after it
  int length;
  int revealed;                     // characters shown so far
  int consumed;                     // characters this page lays out; the next page starts here
  int typing;                       // 1 while the page is being typed
  int allDone;                      // 1 once the whole text has been shown
  int boxX, boxY;                   // text origin: 18, 78
  int boxW, boxH;                   // text area: 122 x 30
  int panelW;                       // panel width in fill tiles, grows to 7
  int panelH;                       // panel height in fill tiles, 0 or 1
  int speaker;                      // Speaker: portrait and voice
  int talkWordFlag;                 // a blank was revealed; the next letter blips
  DialogueAction onDone;            // run when the last page is closed
  void (*perCharHook)(char c);      // called each typing frame with the last revealed character
};

extern DialogueBox dialogueBox;

extern int seaOverlay;     // SeaOverlay
extern int slideOffset;    // shared with the heads-up display; -20 at start
extern int portraitTick;   // 0..7

// Replaces whatever the box held; sets seaOverlay to Dialogue and slideOffset to 0.
void startDialogue(int speaker, const char* text, DialogueAction onDone);
// Run once per frame, in this order, while a dialogue is on screen.
void drawDialoguePanel();
void runTypewriter();

// Completion actions.
void resumeSea();
void cargoNoticeDone();
void toHighScoreCard();
void toTitleMenu();
void toGameOverScreen();
void toTitleWithMusic();
