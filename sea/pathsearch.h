// pathsearch.h: the pirates' best-first route search towards the player's cell.
#pragma once

struct Ship;

// Sets the pirate's waypoint to the first step of a route, or (-1, -1) when none is found.
void searchPath(Ship* pirate);
