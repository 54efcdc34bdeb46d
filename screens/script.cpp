// script.cpp: the words of the game.
#include "screens/script.h"

const char* const greetingLines[4][4] = {};
const char* const lossLines[4][2] = {};
const char* const levelDoneLines[5] = {};
const char* const instructionsText = "";
const char* const menuLabels[5] = {};
