// savetime.cpp: times the saving of a new best score (writeScoreFile, which the loss of the
// ship runs inside one frame) or the whole save work of a game-over frame (the score and the
// replays last.qbr and best.qbr), for measure.sh, which first leaves other writes pending.
// Usage: quillbrine-savetime HOME SAVES [gameover]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/recorder.h"
#include "game/state.h"
#include "screens/flow.h"
#include "screens/score.h"
#include "sea/ports.h"

// The game-over frame's saving as the recorder sees it: the ship is lost with a new best in
// hand, so the score file and both replays are written.
static void gameOverFrame(int value) {
  gold = value;
  recordFrameStart();
  loseShip();
  recordFrameEnd();
}

int main(int argc, char** argv) {
  const bool gameOver = argc == 4 && std::strcmp(argv[3], "gameover") == 0;
  if (argc != 3 && !gameOver) {
    std::fprintf(stderr, "usage: quillbrine-savetime HOME SAVES [gameover]\n");
    return 2;
  }
  saveDirectory = buildSaveDirectory(argv[1]);
  const int saves = std::atoi(argv[2]);
  readScoreFile();
  if (gameOver) startRecording(1, "savetime");
  double sum = 0, worst = 0;
  for (int save = 1; save <= saves; save++) {
    const auto start = std::chrono::steady_clock::now();
    if (gameOver) gameOverFrame(highScore + save);
    else writeScoreFile(highScore + save);  // a new best each time, so every save writes
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    sum += took.count();
    if (took.count() > worst) worst = took.count();
  }
  finishScoreSave(5000);  // only when another copy held the folder's lock
  if (saves > 0)
    std::printf("%d %s: mean %.2f ms, worst %.2f ms\n", saves,
                gameOver ? "game-over frames" : "saves", sum / saves, worst);
  return 0;
}
