// dialogue.cpp: the dialogue box, its typewriter and the completion actions.
#include "screens/dialogue.h"

int seaOverlay = None;
int slideOffset = -20;
int portraitTick = 0;

void startDialogue(int, const char*, DialogueAction) { seaOverlay = Dialogue; slideOffset = 0; }
void drawDialoguePanel() {}
void runTypewriter() {}
void resumeSea() { seaOverlay = None; }
void cargoNoticeDone() {}
void toHighScoreCard() {}
void toTitleMenu() {}
void toGameOverScreen() {}
void toTitleWithMusic() {}
