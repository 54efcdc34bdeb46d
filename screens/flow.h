// flow.h: the game-flow state machine: which screen runs this frame, the start of a new
// game and the best score.
#pragma once

enum GameStateValue {
  Startup = 100,
  Loading = 0,
  CreditsProgrammer = 1,
  CreditsArt = -1,
  CreditsSound = -2,
  TitleMenu = 2,
  HighScoreCard = 3,
  AtSea = 4,
  HighScoreDialogue = 5,
  GameOverScreen = 6,
  LevelDialogue = 7,
  MenuDialogue = 11
};

extern int GameState;         // one of GameStateValue; a change takes effect next frame
extern int highScore;
extern int instructionsSeen;

// Called by the main loop once per frame: runs exactly one screen.
void dispatchFrame();
void startNewGame();
// A daily replay starts at its game's first frame: what loading does, then the high-score card
// with A held in the frame before, so the replay's first frame lets go of it and starts the game.
void startAtHighScoreCard();
