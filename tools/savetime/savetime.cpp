// savetime.cpp: times the saving of a new best score (writeScoreFile, which the loss of the
// ship runs inside one frame), for measure.sh, which first leaves other writes pending.
// Usage: quillbrine-savetime HOME SAVES
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "game/state.h"
#include "screens/flow.h"
#include "screens/score.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quillbrine-savetime HOME SAVES\n");
    return 2;
  }
  saveDirectory = buildSaveDirectory(argv[1]);
  const int saves = std::atoi(argv[2]);
  readScoreFile();
  double sum = 0, worst = 0;
  for (int save = 1; save <= saves; save++) {
    const auto start = std::chrono::steady_clock::now();
    writeScoreFile(highScore + save);  // a new best each time, so every save writes
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    sum += took.count();
    if (took.count() > worst) worst = took.count();
  }
  if (saves > 0)
    std::printf("%d saves: mean %.2f ms, worst %.2f ms\n", saves, sum / saves, worst);
  return 0;
}
