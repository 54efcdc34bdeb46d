// render.h: draws the visible part of the island map with coast autotiling and overlays.
#pragma once

// Called once per sea frame with the player's cell column - 5 and row - 3. Draws nothing
// while there is no player's ship (its position gives the fine scroll).
void drawWorldMap(int firstColumn, int firstRow);

// Neighbour codes of a cell that is not land; cells outside the map count as water.
// coastMask: land above 1, left 2, right 4, below 8.
int coastMask(int x, int y);
// cornerCode, read when coastMask is 0: land below-right 1, below-left 2, above-right 3,
// above-left 4 (summed weights, not bits; a generated map has at most one).
int cornerCode(int x, int y);
// TileSheet slot for the base of cell (x, y), or -1 when nothing is drawn under it.
int baseTileSlot(int x, int y);
