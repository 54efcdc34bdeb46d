// flow.cpp: the game-flow dispatcher and the start of a new game.
#include "screens/flow.h"

int GameState = Startup;
int highScore = 0;
int instructionsSeen = 0;

void dispatchFrame() {}
void startNewGame() {}
