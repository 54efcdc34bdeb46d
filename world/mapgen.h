// mapgen.h: the inner steps of the island generator, open to the tests that check them.
#pragma once
#include <cstdint>

constexpr int CoarseSize = 28;         // coarse cells per side; each becomes 2 x 2 map cells
constexpr int8_t TileRockMarker = -1;  // an islet chosen to become a rock

// Indexed [a][b], a the x direction, b the y direction.
typedef int8_t CoarseGrid[CoarseSize][CoarseSize];

// Carves the 4-connected staircase from (x0, y0) to (x1, y1) into water; ties step in y and
// the start cell is never written.
void walkLane(CoarseGrid grid, int x0, int y0, int x1, int y1);
// Clears to water whatever a straight line from an edge reaches before meeting water:
// columns top-down then bottom-up, then rows left-to-right then right-to-left.
void clearOpenSea(CoarseGrid grid);
// Islets (land with water on all four sides, away from the edge) become rock markers on
// one draw in two.
void markIslets(CoarseGrid grid);
// Writes every map cell from its coarse cell, last column first; marked islets draw their
// cells into water or one rock.
void enlargeIntoMap(const CoarseGrid grid);
