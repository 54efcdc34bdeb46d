// flow.cpp: the game-flow dispatcher run by the main loop once per frame, the one-frame
// loading step at start-up and the start of a new game.
#include "screens/flow.h"

#include "game/daily.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "screens/dialogue.h"
#include "screens/score.h"
#include "screens/screens.h"
#include "sea/ports.h"
#include "sea/seaframe.h"
#include "world/level.h"

int GameState = Startup;
int highScore = 0;
int instructionsSeen = 0;

void dispatchFrame() {
  switch (GameState) {
    case Startup:
      GameState = Loading;
      break;
    case Loading:
      readScoreFile();
      openAudio();  // also starts the Menu track
      GameState = CreditsProgrammer;
      break;
    case CreditsProgrammer:
    case CreditsArt:
    case CreditsSound:
      runCreditsPage();
      break;
    case TitleMenu:
      runTitleMenu();
      break;
    case HighScoreCard:
      runHighScoreCard();
      break;
    case AtSea:
      updateSeaFrame();
      break;
    case HighScoreDialogue:
    case LevelDialogue:
      drawDialoguePanel();
      runTypewriter();
      break;
    case MenuDialogue:
      drawDialoguePanel();
      runTypewriter();
      instructionsSeen = 1;
      break;
    case GameOverScreen:
      runGameOverScreen();
      break;
    default:
      break;  // no such screen: the frame stays blank
  }
}

void startNewGame() {
  startDailyGame();
  GameState = AtSea;
  level = 0;
  cargo = 0;
  tutorialPending = 1;
  setupLevel();
  // setupLevel pays the 5 gold of a new set of islands; a new game starts with none.
  gold = 0;
}

void startAtHighScoreCard() {
  readScoreFile();
  openAudio();
  GameState = HighScoreCard;
  buttonHold[ButtonPrimary] = 1;
  clearFrame();  // as every frame before it left the picture
}
