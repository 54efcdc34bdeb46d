// random.h: the one door through which the game draws random numbers.
#pragma once

// Every random draw of the game; calls rand() unless a test has scripted the sequence.
int gameRand();
// Tests: route draws to source (nullptr restores rand()).
void setRandomSource(int (*source)());
