// ports.cpp: ports, cargo and gold: the port markers, mooring and its progress bar, what a
// port does when the wait ends, the pop-up action icon and the random reopening of ports;
// run from the sea frame.
#include "game/state.h"
#include "sea/ports.h"

#include "assets/art.h"
#include "game/daily.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/random.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/script.h"
#include "sea/seaframe.h"
#include "sea/ships.h"
#include "world/level.h"
#include "world/map.h"

std::vector<std::unique_ptr<Port>> ports;
int gold = 0;
int cargo = 0;
int deliveries = 0;
int level = 0;
int dockProgress = 0;
int progressBarTimer = 0;
int actionIcon = 0;
int actionIconTimer = 0;
int tutorialPending = 1;

namespace {

constexpr int DockSteps = 25;        // the port acts when dockProgress passes this
constexpr int DockStepFrames = 5;    // one step every fifth frame
constexpr int IconFrames = 29;       // actionIconTimer when an icon starts
constexpr int FullHold = 8;
constexpr int RepairHealth = 4;
constexpr int SalesPerLevel = 5;
constexpr int ReopenOdds = 550;      // 1 in 550 frames
constexpr int ActionIconCargo = 1;
constexpr int ActionIconRepair = 2;

const char* const firstCargoNotice =
    "Great! Follow the compass to a port that is willing to buy the cargo, or go pick up "
    "more!\nMake it fast, though! The pirates around here know you have cargo, now!";
const char* const fullHoldNotice = "We cannot carry any more cargo!";

void resetWait() {
  dockProgress = 0;
  progressBarTimer = 0;
}

int countPorts(int state) {
  int n = 0;
  for (const auto& p : ports) n += p->state == state;
  return n;
}

// The cell of the port the ship is moored at, from its four probe points; false for none.
bool mooredCell(const Ship& ship, int& cx, int& cy) {
  const int probes[4][2] = {{ship.x, ship.y + 6}, {ship.x, ship.y - 4}, {ship.x + 6, ship.y},
                            {ship.x - 6, ship.y}};
  for (const auto& p : probes) {
    const int px = p[0], py = p[1];
    if (px <= -16 || px >= WorldPixels || py <= -16 || py >= WorldPixels) continue;
    if (mapCell(px / 16, py / 16) == TilePort) {
      cx = px / 16;
      cy = py / 16;
      return true;
    }
  }
  return false;
}

void drawProgressBar(const Ship& ship, const Camera& camera) {
  const int left = ship.x - camera.leftPixel - 12, top = ship.y - camera.topPixel - 12;
  const int filled = dockProgress - 1 < 23 ? dockProgress - 1 : 23;  // interior columns 1..
  const uint16_t frame = paletteColour(15), empty = paletteColour(0), full = paletteColour(9);
  for (int c = 0; c < 25; c++) {
    for (int r = 0; r < 4; r++) {
      uint16_t colour;
      if (r == 0 || r == 3 || c == 0 || c == 24)
        colour = frame;
      else
        colour = c <= filled ? full : empty;
      putPixel(left + c, top + r, colour);
    }
  }
}

void sell() {
  gold += 5 * cargo * (cargo + 3);
  cargo = 0;
  deliveries += 1;
  if (deliveries >= SalesPerLevel) {
    level += 1;
    GameState = LevelDialogue;
    playSound(NextLevel);
    startDialogue(Captain, levelDoneLines[gameRand() % 5], startNextIslands);
  }
  actionIcon = 0;
  actionIconTimer = IconFrames;
}

void load() {
  cargo += 1;
  actionIcon = ActionIconCargo;
  actionIconTimer = IconFrames;
}

void repair(Ship& ship) {
  ship.health += RepairHealth;  // no upper limit: 5 becomes 9
  actionIcon = ActionIconRepair;
  actionIconTimer = IconFrames;
  playMusic(InGame);
}

// What the port does when the wait ends; the port is used up whatever it does.
void portActs(Port& port, Ship& ship) {
  // A daily game never shows it, so the best score cannot change the day's game.
  if (tutorialPending == 1 && highScore == 0 && level == 0 && !dailyVoyage) {
    // A new player's first voyage: the notice, and the unit comes when it is closed.
    port.state = PortIdle;
    startDialogue(Captain, firstCargoNotice, cargoNoticeDone);
    if (countPorts(PortBuying) == 0) compassTarget = assignRandomPort(&port, PortBuying);
    assignRandomPort(&port, PortHasCargo);
    return;
  }
  const int former = port.state;
  actionIcon = former;
  port.state = PortIdle;
  const int h = ship.health;
  if (former == PortBuying) {
    sell();
  } else if (h == 1) {
    repair(ship);
  } else if (cargo == 0) {
    load();
  } else if (former == PortHasCargo) {
    if (cargo <= FullHold - 1)
      load();
    else if (h <= 7)
      repair(ship);
    else
      startDialogue(Captain, fullHoldNotice, resumeSea);
  } else if (h >= 8) {
    if (cargo <= FullHold - 1)
      load();
    else
      startDialogue(Captain, fullHoldNotice, resumeSea);
  } else {
    repair(ship);
  }
  // The compass and the supply of cargo are renewed.
  if (cargo > 0 && countPorts(PortBuying) == 0)
    compassTarget = assignRandomPort(&port, PortBuying);
  if (countPorts(PortHasCargo) < 2) assignRandomPort(&port, PortHasCargo);
}

}  // namespace

void drawPortMarkers(const Camera& camera) {
  const uint16_t key = paletteColour(2);
  const int rise = frameTick / 30;
  for (int i = int(ports.size()) - 1; i >= 0; i--) {
    const Port& p = *ports[size_t(i)];
    if (p.state == PortIdle) continue;
    blitSprite24(p.x * 16 - camera.leftPixel - 4, p.y * 16 - camera.topPixel - 23 - rise,
                 portMarkers[p.state == PortBuying ? 1 : 0], key);
  }
}

bool dockStep(const Camera& camera) {
  Ship* ship = playerShip;
  if (!ship) return true;  // the level has been cleared in this frame
  if (seaOverlay == Dialogue || ship->fireTimer > 0 || ship->hitTimer > 0 || ship->health <= 0) {
    resetWait();
    return true;
  }
  int cx = 0, cy = 0;
  if (!mooredCell(*ship, cx, cy)) {
    resetWait();
    return true;
  }
  Port* port = nullptr;
  for (const auto& p : ports) {
    if (p->x == cx && p->y == cy) {
      port = p.get();
      break;
    }
  }
  if (!port || port->state == PortIdle) {
    resetWait();
    return true;
  }
  // Empty-handed at the buyer: the wait stands still and the icon is not drawn.
  if (port->state == PortBuying && cargo == 0) return false;
  progressBarTimer = 16;
  if (frameTick % DockStepFrames == 1) dockProgress += 1;
  if (dockProgress <= DockSteps) {
    progressBarTimer = 15;
    drawProgressBar(*ship, camera);
    return true;
  }
  portActs(*port, *ship);
  tutorialPending = 0;
  resetWait();
  return true;
}

void drawActionIcon(const Camera& camera) {
  const Ship* ship = playerShip;
  if (!ship || ship->health <= 0 || actionIconTimer <= 0) return;
  if (actionIconTimer == IconFrames) {
    requestRumble(6);
    playSound(Money);
  }
  const int frame = (30 - actionIconTimer) / 3;
  blitSprite24(ship->x - camera.leftPixel - 12, ship->y - camera.topPixel - 30,
               actionIconSprites[actionIcon * 10 + frame], paletteColour(2));
  actionIconTimer -= 1;
}

void reopenPort() {
  if (gameRand() % ReopenOdds != 1) return;
  // The draws skip only the buyer; a port already live just keeps or swaps its role.
  if (countPorts(PortHasCargo) == 1) {
    assignRandomPort(nullptr, PortHasCargo);
    return;
  }
  const int state = gameRand() % 2 + 1;
  assignRandomPort(nullptr, state);
}
