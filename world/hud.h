// hud.h: gold, cargo with its compass, hearts and cannonballs over sea play; the sea chart
// and, under a dialogue, the dialogue box. The last drawing step of each sea frame.
#pragma once

void drawHud();
void drawSeaChart();

// compassNeedles slot pointing from the ship at (shipX, shipY) to the pixel corner
// (targetX, targetY) of the target port's cell; within 6 pixels on both axes it points down.
int compassNeedleSlot(int targetX, int targetY, int shipX, int shipY);
// basePalette entry of a map cell on the chart.
int chartColourIndex(int cellValue);
