// pathbench.cpp: runs the pirates' route search and the plain reference search on the same
// worst-case input (the player's cell walled in, open water all around, so all 500
// expansions run and no route comes out), each between callgrind client requests, so that
// `valgrind --tool=callgrind` reports the instructions of each as its own dump.
// Usage: pathsearch-bench [repeats]   (see tools/pathbench/measure.sh)
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pathsearch_oracle.h"
#include "sea/pathsearch.h"
#include "sea/ships.h"
#include "world/map.h"

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
  if (repeats < 1) repeats = 1;

  std::memset(worldMap, TileWater, sizeof worldMap);
  for (int x = 39; x <= 41; x++)
    for (int y = 39; y <= 41; y++) mapCell(x, y) = TileLand;
  mapCell(40, 40) = TileWater;

  Ship player{}, pirate{}, reference{};
  player.x = 40 * 16 + 8;
  player.y = 40 * 16 + 6;
  pirate.x = 10 * 16 + 8;
  pirate.y = 10 * 16 + 5;
  reference = pirate;
  playerShip = &player;

  CALLGRIND_ZERO_STATS;
  for (int i = 0; i < repeats; i++) searchPath(&pirate);
  CALLGRIND_DUMP_STATS_AT("fast");
  for (int i = 0; i < repeats; i++) oracle::searchPath(&reference, &player);
  CALLGRIND_DUMP_STATS_AT("plain");

  std::printf("waypoint fast (%d, %d), plain (%d, %d); plain expansions %zu\n", pirate.waypointX,
              pirate.waypointY, reference.waypointX, reference.waypointY,
              oracle::closedNodes.size());
  oracle::release();
  playerShip = nullptr;
  bool same = pirate.waypointX == reference.waypointX && pirate.waypointY == reference.waypointY;
  return same ? 0 : 1;
}
