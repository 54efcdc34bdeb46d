// level.cpp: builds each set of islands (map, six ports, the player's ship, gulls and
// clouds, greeting, music) and throws it away again; called by the game flow.
#include "world/level.h"

#include "game/daily.h"
#include "platform/audio.h"
#include "platform/random.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/script.h"
#include "sea/ports.h"
#include "sea/ships.h"
#include "sea/shots.h"
#include "sea/sky.h"
#include "sea/whirlpools.h"
#include "world/map.h"

Port* compassTarget = nullptr;

namespace {

constexpr int PortCount = 6;
constexpr int PortRange = 51;          // port cells 2..52
constexpr int PortMargin = 2;
constexpr int StartRange = 45;         // start cells 5..49
constexpr int StartMargin = 5;
constexpr int CargoDraws = 3;          // one to three ports start with cargo
constexpr int LevelGold = 5;
constexpr int StartAmmo = 6;
constexpr int StartHealth = 5;
constexpr int StartDeathTimer = 500;   // frames
// A map whose lanes enclose almost nothing is drawn again; after this many tries a
// hand-made island is laid in the middle so the set-up always ends.
constexpr int MaxIslandTries = 64;

const char* const firstVoyageLine =
    "Now, go find some active ports that will give you cargo! You can see them on your map!";

bool waterAt(int x, int y) {
  return x >= 0 && y >= 0 && x < MapSize && y < MapSize && mapCell(x, y) == TileWater;
}

// Last resort after MaxIslandTries: open sea with one 8 x 8 island in the middle, which
// offers 32 port cells and plenty of start cells.
void layFallbackIsland() {
  for (int x = 0; x < MapSize; x++)
    for (int y = 0; y < MapSize; y++)
      mapCell(x, y) = (x >= 24 && x < 32 && y >= 24 && y < 32) ? TileLand : TileWater;
}

void placePorts() {
  while (int(ports.size()) < PortCount) {
    int x = gameRand() % PortRange + PortMargin;
    int y = gameRand() % PortRange + PortMargin;
    if (!portCellAccepted(x, y)) continue;
    mapCell(x, y) = TilePort;
    ports.push_back(std::unique_ptr<Port>(new Port{x, y, PortIdle}));
  }
}

// Steps 3 and 4 of a set-up: islands and ports, drawn again while the map could not hold
// six ports and a start cell. A normal map passes at once and draws exactly as usual.
void buildIslandsAndPorts() {
  for (int tries = 1;; tries++) {
    generateIslands();
    if (tries >= MaxIslandTries) layFallbackIsland();
    if (countPortCells() < PortCount) continue;
    placePorts();
    if (countStartCells() > 0) return;
    ports.clear();
  }
}

}  // namespace

bool portCellAccepted(int x, int y) {
  if (mapCell(x, y) != TileWater) return false;
  int landNeighbours = landAt(x - 1, y) + landAt(x + 1, y) + landAt(x, y - 1) + landAt(x, y + 1);
  return landNeighbours % 2 == 1;
}

bool startCellAccepted(int x, int y) {
  return waterAt(x, y) && waterAt(x - 1, y) && waterAt(x + 1, y) && waterAt(x, y - 1) &&
         waterAt(x, y + 1);
}

int countPortCells() {
  int n = 0;
  for (int x = PortMargin; x < PortMargin + PortRange; x++)
    for (int y = PortMargin; y < PortMargin + PortRange; y++) n += portCellAccepted(x, y);
  return n;
}

int countStartCells() {
  int n = 0;
  for (int x = StartMargin; x < StartMargin + StartRange; x++)
    for (int y = StartMargin; y < StartMargin + StartRange; y++) n += startCellAccepted(x, y);
  return n;
}

void setupLevel() {
  clearLevel();
  compassTarget = nullptr;
  deliveries = 0;
  buildIslandsAndPorts();
  decorateLand();
  for (int i = 0; i < CargoDraws; i++) ports[gameRand() % PortCount]->state = PortHasCargo;

  progressBarTimer = 0;
  dockProgress = 0;
  gold += LevelGold;
  actionIcon = 0;
  ammo = StartAmmo;
  actionIconTimer = 0;

  std::unique_ptr<Ship> ship(new Ship{});
  ship->sailFrame = -1;
  ship->screenX = -1;
  ship->screenY = -1;
  ship->pathTimer = gameRand() % 30 + 25;
  ship->deathTimer = StartDeathTimer;
  ship->weave = 1;
  ship->waypointX = -1;
  ship->waypointY = -1;
  ship->faceX = 1;
  ship->health = StartHealth;
  ship->kind = 0;

  int cx, cy;
  do {
    cx = gameRand() % StartRange + StartMargin;
    cy = gameRand() % StartRange + StartMargin;
  } while (!startCellAccepted(cx, cy));
  ship->x = cx * 16 + 8;
  ship->y = cy * 16 + 6;
  playerShip = ship.get();
  ships.push_back(std::move(ship));

  scatterGullsAndClouds();

  int row = gameRand() % 4;
  // A daily game opens alike whatever the player's best, so it never takes the first-voyage line.
  if (highScore == 0 && level == 0 && !dailyVoyage) {
    startDialogue(Captain, firstVoyageLine, resumeSea);
  } else {
    int column = gameRand() % 4;
    startDialogue(row + 1, greetingLines[row][column], resumeSea);
  }
  playMusic(InGame);
}

void startNextIslands() {
  seaOverlay = None;
  GameState = AtSea;
  setupLevel();
}

namespace {

template <typename T>
void emptyList(std::vector<std::unique_ptr<T>>& list) {
  while (!list.empty()) list.pop_back();
}

}  // namespace

void clearLevel() {
  emptyList(shots);
  emptyList(ports);
  emptyList(ships);
  emptyList(whirlpools);
  emptyList(barrels);
  playerShip = nullptr;
  compassTarget = nullptr;
}

Port* assignRandomPort(Port* exclude, int newState) {
  bool anyCandidate = false;
  for (const auto& port : ports)
    if (port.get() != exclude && port->state != PortBuying) anyCandidate = true;
  if (!anyCandidate) return nullptr;
  Port* port;
  do {
    port = ports[gameRand() % int(ports.size())].get();
  } while (port == exclude || port->state == PortBuying);
  port->state = newState;
  return port;
}
