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
Port* assignRandomPort(Port* exclude, int newState);
