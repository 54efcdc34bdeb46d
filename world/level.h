// level.h: building a set of islands (map, ports, the player's ship, greeting) and
// throwing one away.
#pragma once

struct Port;

extern Port* compassTarget;   // the buying port the compass points at, or nullptr

void setupLevel();
// Completion action of the level-complete dialogue.
void startNextIslands();
// Deletes every per-level object and leaves playerShip and compassTarget empty.
void clearLevel();
// A random port other than exclude that is not buying, set to newState; nullptr when no
// port qualifies.
Port* assignRandomPort(Port* exclude, int newState);

// A port may go on (x, y), 2..52: TileWater with an odd number of land neighbours.
bool portCellAccepted(int x, int y);
// The player's ship may start on (x, y): it and its four neighbours are TileWater.
bool startCellAccepted(int x, int y);
// Cells the port placement may accept: TileWater in 2..52 with an odd number of land
// neighbours.
int countPortCells();
// Cells the start position may take: 5..49, the cell and its four neighbours TileWater.
int countStartCells();
