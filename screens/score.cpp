// score.cpp: the score file and the loss of the ship.
#include "screens/score.h"

void readScoreFile() {}
void writeScoreFile(int) {}
void loseShip() {}
