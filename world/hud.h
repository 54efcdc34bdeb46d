// hud.h: gold, cargo with its compass, hearts and cannonballs over sea play; the sea chart
// and, under a dialogue, the dialogue box. The last drawing step of each sea frame.
#pragma once

void drawHud();
void drawSeaChart();
