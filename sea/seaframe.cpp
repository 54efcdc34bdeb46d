// seaframe.cpp: one frame of sea play.
#include "sea/seaframe.h"

void updateSeaFrame() {}
