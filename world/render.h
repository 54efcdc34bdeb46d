// render.h: draws the visible part of the island map with coast autotiling and overlays.
#pragma once

// Called once per sea frame with the player's cell column - 5 and row - 3.
void drawWorldMap(int firstColumn, int firstRow);
