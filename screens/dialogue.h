// dialogue.h: the one dialogue box (portrait, panel, typewriter) every screen talks through,
// what covers sea play, and the actions run when a dialogue closes.
#pragma once

enum Speaker { Nobody = 0, Captain = 1, HornedPirate = 2, BlondPirate = 3, MonoclePirate = 4 };
enum SeaOverlay { None = 0, Chart = 1, Dialogue = 2 };

typedef void (*DialogueAction)();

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
