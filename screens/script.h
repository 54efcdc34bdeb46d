// script.h: every line the characters say, and the title menu's labels.
#pragma once

extern const char* const greetingLines[4][4];
extern const char* const lossLines[4][2];
extern const char* const levelDoneLines[5];
extern const char* const instructionsText;
extern const char* const menuLabels[5];
