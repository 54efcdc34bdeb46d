// screens.h: the screens the dispatcher runs once per frame (credits, title menu, high-score
// card, game over), the menu actions and the title's shared animation values.
#pragma once
#include <cstdint>

extern int menuCursor;   // selected title-menu item 0..4; kept across games
extern int titleTick;    // title-logo counter 0..127, 64 at start
extern int rippleOn;     // the logo and the game-over picture are drawn rippled

// One frame of the credits page GameState names (CreditsProgrammer, CreditsArt, CreditsSound).
void runCreditsPage();
void runTitleMenu();
void runHighScoreCard();
void runGameOverScreen();

// Title-menu actions run on A.
void menuPlay();
void menuInstructions();
void showCredits();

// A keyed packed picture whose columns frameTick - 1 and frameTick step one row up and
// frameTick + 4 and + 5 one row down: a ripple that crosses the picture once a cycle.
void blitRippled(const uint8_t* art, int x0, int y0, int width, int height, uint16_t key);
