// hud.cpp: the heads-up display and the sea chart.
#include "world/hud.h"

void drawHud() {}
void drawSeaChart() {}
