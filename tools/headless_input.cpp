// headless_input.cpp: programmed input sources for the headless runner: "random" mashes
// buttons, "autopilot" plays the game sensibly (menus and dialogues, trading, gunnery,
// whirlpools) by reading the game's state. Never part of the game itself.
#include "headless_input.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "platform/frame.h"
#include "platform/random.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/screens.h"
#include "sea/movement.h"
#include "sea/ports.h"
#include "sea/ships.h"
#include "sea/shots.h"
#include "sea/whirlpools.h"
#include "world/level.h"
#include "world/map.h"

namespace {

// Mashes buttons at random; its own generator, so the game's draws stay the game's.
uint32_t mashState = 12345;
uint32_t nextMash() {
  mashState = mashState * 1103515245u + 12345u;
  return mashState >> 16;
}

void randomButtons(uint8_t* keys) {
  static bool seeded = false;
  if (!seeded) {  // QB_INPUT_SEED gives each soak run its own button sequence
    if (const char* seed = std::getenv("QB_INPUT_SEED")) mashState = uint32_t(std::atol(seed));
    seeded = true;
  }
  static const int choices[] = {SDLK_LALT, SDLK_LCTRL, SDLK_UP, SDLK_DOWN,
                                SDLK_LEFT, SDLK_RIGHT, SDLK_RETURN};
  static int held[7] = {};
  for (int i = 0; i < 7; i++) {
    if (held[i] > 0) {
      held[i]--;
    } else if (nextMash() % 23 == 0) {
      held[i] = int(nextMash() % 40);
    }
    if (held[i] > 0) keys[choices[i]] = 1;
  }
}

// ---- The autopilot ----------------------------------------------------------------------

constexpr int KeyA = SDLK_LALT;
constexpr int KeyB = SDLK_LCTRL;
constexpr int KeyStart = SDLK_RETURN;

// A button acts when it is let go, so a tap holds on even frames and lets go on odd ones.
void tap(long frame, uint8_t* keys, int key) {
  if (frame % 2 == 0) keys[key] = 1;
}

bool cellPassable(int cx, int cy) {
  if (cx < 0 || cy < 0 || cx >= MapSize || cy >= MapSize) return false;
  int8_t v = mapCell(cx, cy);
  return v == TileWater || v == TilePort || v == TileWhirlpool;
}

// The ship's collision box is 15 pixels wide and 21 tall, so a route node is a cell and the
// cell below it: a ship centred at (cx * 16 + 8, cy * 16 + 7) fills exactly those two.
bool nodeOpen(int cx, int cy) { return cellPassable(cx, cy) && cellPassable(cx, cy + 1); }
int nodeOfX(int x) { return x / 16; }
int nodeOfY(int y) { return (y + 1) / 16; }

bool nearWhirlpool(int cx, int cy) {
  for (const auto& w : whirlpools) {
    int dx = w->x / 16 - cx, dy = w->y / 16 - cy;
    if (dx >= -2 && dx <= 2 && dy >= -3 && dy <= 2) return true;
  }
  return false;
}

struct Target {
  int cellX = -1, cellY = -1;  // the cell to reach
  int aimX = 0, aimY = 0;      // where to steer once next to it
};

// Distances from the target over route nodes, by breadth-first search.
int distanceTo[MapSize * MapSize];
int queue[MapSize * MapSize];
int fieldCellX = -1, fieldCellY = -1;
long fieldFrame = -1000;
size_t fieldWhirlpools = 0;

void buildField(const Target& t, bool avoidWhirlpools) {
  for (int& d : distanceTo) d = -1;
  int head = 0, tail = 0;
  // Sources: nodes whose two cells hold the target cell, or lie beside it.
  for (int dx = -1; dx <= 1; dx++) {
    for (int dy = -2; dy <= 1; dy++) {
      int cx = t.cellX + dx, cy = t.cellY + dy;
      if (!nodeOpen(cx, cy)) continue;
      bool holds = dx == 0 && (dy == 0 || dy == -1);
      if (!holds && (dy < -1 || dy > 0)) continue;
      distanceTo[cx * MapSize + cy] = holds ? 0 : 1;
      queue[tail++] = cx * MapSize + cy;
    }
  }
  while (head < tail) {
    int cell = queue[head++];
    int cx = cell / MapSize, cy = cell % MapSize;
    static const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& s : steps) {
      int nx = cx + s[0], ny = cy + s[1];
      if (!nodeOpen(nx, ny) || distanceTo[nx * MapSize + ny] >= 0) continue;
      if (avoidWhirlpools && nearWhirlpool(nx, ny)) continue;
      distanceTo[nx * MapSize + ny] = distanceTo[cell] + 1;
      queue[tail++] = nx * MapSize + ny;
    }
  }
}

int sign(int v) { return (v > 0) - (v < 0); }

// Would a ball fired now from this side hit the pirate where it lies?
bool broadsideHitsIf(const Ship& p, const Ship& q, int side, bool moving) {
  int vx = side == 1 ? -p.faceY : p.faceY;
  int vy = side == 1 ? p.faceX : -p.faceX;
  if (vx == 0 && vy == 0) return false;
  int bx = p.x + p.faceX, by = p.y;
  // Where the pirate will be: a far pirate sails for its waypoint, a close one lies still.
  const int reach = (10 - std::min(level, 5)) * 2 + 5;
  const bool follows = moving && q.waypointX != -1 && q.waypointY != -1 && q.spinTimer == 0;
  int qx = q.x, qy = q.y, busy = std::max(q.fireTimer, q.hitTimer);
  for (int t = 1; t <= 24; t++) {
    bx += vx;
    by += vy;
    if (follows && --busy < 0 &&  // it moves once before the ball leaves
        (std::abs(p.x - qx) >= reach - 5 || std::abs(p.y - qy) >= reach - 5)) {
      qx += (q.waypointX > qx) - (q.waypointX < qx);
      int row = q.waypointY + 4 * q.weave + 3;
      qy += (row > qy) - (row < qy);
    }
    int left = qx + q.faceX - 4, right = qx + q.faceX + 11, top = qy - 7, bottom = qy + 13;
    const int points[4][2] = {{bx + 3, by}, {bx + 7, by}, {bx + 1, by + 6}, {bx + 7, by + 6}};
    for (const auto& pt : points)
      if (pt[0] >= left && pt[0] <= right && pt[1] >= top && pt[1] <= bottom) return true;
  }
  return false;
}

// A pirate decides afresh each frame whether it is near enough to stop, so a shot is only
// worth its ball when it hits whether the pirate stays or sails on.
bool broadsideHits(const Ship& p, const Ship& q, int side) {
  return broadsideHitsIf(p, q, side, false) && broadsideHitsIf(p, q, side, true);
}

// The port cell the ship is moored at, by the same probes as the docking test.
const Port* mooredPort(const Ship& p) {
  const int probes[4][2] = {{p.x, p.y + 6}, {p.x, p.y - 4}, {p.x + 6, p.y}, {p.x - 6, p.y}};
  for (const auto& pr : probes) {
    if (pr[0] <= -16 || pr[0] >= WorldPixels || pr[1] <= -16 || pr[1] >= WorldPixels) continue;
    int cx = pr[0] / 16, cy = pr[1] / 16;
    if (mapCell(cx, cy) != TilePort) continue;
    for (const auto& port : ports)
      if (port->x == cx && port->y == cy) return port.get();
    return nullptr;
  }
  return nullptr;
}

int roughDistance(const Ship& p, int cx, int cy) {
  return std::abs(p.x - (cx * 16 + 8)) + std::abs(p.y - (cy * 16 + 8));
}

const Port* portAt(int cx, int cy) {
  for (const auto& port : ports)
    if (port->x == cx && port->y == cy) return port.get();
  return nullptr;
}

bool isGrey(const Port* port) {
  return port && (port->state == PortHasCargo || port->state == PortHasRepairs);
}

// The grey port chosen last time stays the goal while it is live, so the pilot does not
// swing between two ports of about equal distance.
int greyCellX = -1, greyCellY = -1;

// Where to sail: the buyer with cargo aboard, a live grey port otherwise (or for repairs),
// a barrel when the guns run low.
Target chooseTarget(const Ship& p) {
  const Port* buyer = nullptr;
  for (const auto& port : ports)
    if (port->state == PortBuying) buyer = port.get();
  const Port* grey = portAt(greyCellX, greyCellY);
  if (!isGrey(grey)) {
    grey = nullptr;
    for (const auto& port : ports)
      if (isGrey(port.get()) &&
          (!grey || roughDistance(p, port->x, port->y) < roughDistance(p, grey->x, grey->y)))
        grey = port.get();
  }
  const Port* port = nullptr;
  if (grey && p.health <= 2)
    port = grey;
  else if (cargo > 0 && buyer)
    port = buyer;
  else if (cargo < 8)
    port = grey;
  if (port == grey && grey) {
    greyCellX = grey->x;
    greyCellY = grey->y;
  }
  Target t;
  if (ammo <= 9) {
    const Barrel* best = nullptr;
    for (const auto& b : barrels)
      if (!best || std::abs(b->x - p.x) + std::abs(b->y - p.y) <
                       std::abs(best->x - p.x) + std::abs(best->y - p.y))
        best = b.get();
    const int range = ammo <= 3 ? 500 : 200;  // far for an empty gun deck, near otherwise
    if (best && (!port || std::abs(best->x - p.x) + std::abs(best->y - p.y) < range)) {
      t.cellX = best->x / 16;
      t.cellY = best->y / 16;
      t.aimX = best->x;
      t.aimY = best->y;
      return t;
    }
  }
  if (port) {
    t.cellX = port->x;
    t.cellY = port->y;
    t.aimX = port->x * 16 + 8;
    t.aimY = port->y * 16 + 8;
  }
  return t;
}

struct Pilot {
  int lastX = 0, lastY = 0;
  int stillFrames = 0;
  int wiggleFrames = 0;
  int wiggleX = 0, wiggleY = 0;
};
Pilot pilot;

void steer(uint8_t* keys, int dx, int dy) {
  if (dx > 0) keys[SDLK_RIGHT] = 1;
  if (dx < 0) keys[SDLK_LEFT] = 1;
  if (dy > 0) keys[SDLK_DOWN] = 1;
  if (dy < 0) keys[SDLK_UP] = 1;
}

// Whether a pirate's ball in flight meets the ship's target box while the ship moves by
// (dx, dy) per frame.
bool ballComing(const Ship& p, int dx, int dy) {
  for (const auto& b : shots) {
    if (b->fromPlayer || b->life <= 8) continue;
    for (int t = 1; t <= b->life - 8; t++) {
      int bx = b->x + b->vx * t, by = b->y + b->vy * t;
      int sx = p.x + dx * t, sy = p.y + dy * t;
      int left = sx + p.faceX - 4, right = sx + p.faceX + 11, top = sy - 7, bottom = sy + 13;
      const int points[4][2] = {{bx + 3, by}, {bx + 7, by}, {bx + 1, by + 6}, {bx + 7, by + 6}};
      for (const auto& pt : points)
        if (pt[0] >= left && pt[0] <= right && pt[1] >= top && pt[1] <= bottom) return true;
    }
  }
  return false;
}

// Whether the ship's box is clear of land at (x, y), as the movement test sees it.
bool probeFree(int x, int y) {
  for (int px : {x - 7, x + 7})
    for (int py : {y - 7, y + 7, y + 13})
      if (probeBlocked(px, py)) return false;
  return true;
}

// Where moveShip would put a ship stepping by (dx, dy): the vertical step is tested
// first, the horizontal one against the unmoved row.
void predictStep(int& x, int& y, int dx, int dy) {
  for (int px : {x - 7, x + 7})
    for (int py : {y + dy - 7, y + dy + 13})
      if (probeBlocked(px, py)) dy = 0;
  for (int py : {y - 7, y + 7, y + 13})
    for (int px : {x + dx - 7, x + dx + 7})
      if (probeBlocked(px, py)) dx = 0;
  x += dx;
  y += dy;
}

// The net move the whirlpools will give the ship in this frame.
void predictPull(const Ship& p, int& pullX, int& pullY) {
  if (p.fireTimer > 0 || p.hitTimer > 0) return;
  int x = p.x, y = p.y;
  for (int i = int(whirlpools.size()) - 1; i >= 0; i--) {
    const Whirlpool& w = *whirlpools[size_t(i)];
    int ax = std::abs(w.x - x), ay = std::abs(w.y - y);
    bool pulls = false;
    if (ax <= 4 && ay <= 4) return;  // caught: nothing to steer against
    if (ax <= 27 && ay <= 27)
      pulls = frameTick % 3 != 1;
    else if (ax <= 44 && ay <= 44)
      pulls = frameTick % 4 == 1;
    if (pulls) predictStep(x, y, w.x > x ? 1 : -1, w.y > y ? 1 : -1);
  }
  pullX = x - p.x;
  pullY = y - p.y;
}

void sail(long frame, uint8_t* keys) {
  const Ship& p = *playerShip;
  if (seaOverlay == Dialogue) {
    tap(frame, keys, KeyA);
    return;
  }
  if (seaOverlay == Chart) {
    tap(frame, keys, KeyStart);
    return;
  }
  if (p.health <= 0) return;

  // Dodge: a pirate's ball that would hit the ship where it is makes it sidestep.
  if (p.fireTimer <= 0 && p.hitTimer <= 0 && p.spinTimer == 0 && ballComing(p, 0, 0)) {
    for (int k = 0; k < 8; k++) {
      int dx = neighbourSteps[k][0], dy = neighbourSteps[k][1];
      if (probeFree(p.x + dx, p.y + dy) && !ballComing(p, dx, dy)) {
        steer(keys, dx, dy);
        return;
      }
    }
  }

  const Port* moored = mooredPort(p);
  const bool waiting = moored && moored->state != PortIdle &&
                       !(moored->state == PortBuying && cargo == 0);

  // Gunnery: a pirate alongside gets a broadside; one close by but not alongside is
  // brought alongside by a one-pixel turn (a ship faces the way it last moved).
  if (ammo > 0 && p.fireTimer <= 0 && p.hitTimer <= 0 && p.spinTimer == 0) {
    const Ship* threat = nullptr;
    for (size_t i = 1; i < ships.size(); i++) {
      const Ship& q = *ships[i];
      if (q.health <= 0 || std::abs(q.x - p.x) > 44 || std::abs(q.y - p.y) > 44) continue;
      if (broadsideHits(p, q, 1)) {
        tap(frame, keys, KeyA);
        return;
      }
      if (broadsideHits(p, q, 0)) {
        tap(frame, keys, KeyB);
        return;
      }
      if (!threat || std::abs(q.x - p.x) + std::abs(q.y - p.y) <
                         std::abs(threat->x - p.x) + std::abs(threat->y - p.y))
        threat = &q;
    }
    if (threat && frame % 2 == 1) {  // turn on odd frames, so a tap's release is not lost
      for (int k = 0; k < 8; k++) {
        Ship turned = p;
        turned.faceX = neighbourSteps[k][0];
        turned.faceY = neighbourSteps[k][1];
        if (!broadsideHits(turned, *threat, 1) && !broadsideHits(turned, *threat, 0)) continue;
        if (probeFree(p.x + turned.faceX, p.y + turned.faceY)) {
          steer(keys, turned.faceX, turned.faceY);
          return;
        }
      }
    }
  }
  // Moored at a live port: keep still until it acts, but steer back against the pull of
  // a nearby whirlpool in the frames it pulls, so the wait is not lost.
  if (waiting && ammo > 0) {
    int pullX = 0, pullY = 0;
    predictPull(p, pullX, pullY);
    steer(keys, -pullX, -pullY);
    return;
  }

  // Out of cannonballs: keep away from pirates until a barrel turns up.
  if (ammo == 0) {
    const Ship* threat = nullptr;
    for (size_t i = 1; i < ships.size(); i++) {
      const Ship& q = *ships[i];
      if (q.health <= 0 || std::abs(q.x - p.x) > 64 || std::abs(q.y - p.y) > 64) continue;
      if (!threat || std::abs(q.x - p.x) + std::abs(q.y - p.y) <
                         std::abs(threat->x - p.x) + std::abs(threat->y - p.y))
        threat = &q;
    }
    if (threat) {
      int bestK = -1, bestDistance = -1;
      for (int k = 0; k < 8; k++) {
        int x = p.x + neighbourSteps[k][0], y = p.y + neighbourSteps[k][1];
        if (!probeFree(x, y)) continue;
        int d = std::abs(threat->x - x) + std::abs(threat->y - y);
        if (d > bestDistance) {
          bestDistance = d;
          bestK = k;
        }
      }
      if (bestK >= 0) {
        steer(keys, neighbourSteps[bestK][0], neighbourSteps[bestK][1]);
        return;
      }
    }
    if (waiting) {
      int pullX = 0, pullY = 0;
      predictPull(p, pullX, pullY);
      steer(keys, -pullX, -pullY);
      return;
    }
  }

  // Out of a whirlpool's reach first.
  for (const auto& w : whirlpools) {
    int dx = p.x - w->x, dy = p.y - w->y;
    if (std::abs(dx) <= 34 && std::abs(dy) <= 34) {
      steer(keys, dx >= 0 ? 1 : -1, dy >= 0 ? 1 : -1);
      return;
    }
  }

  // Unstick: a ship that has not moved for a while tries a random direction for a bit.
  if (p.x == pilot.lastX && p.y == pilot.lastY && p.fireTimer <= 0 && p.hitTimer <= 0)
    pilot.stillFrames++;
  else
    pilot.stillFrames = 0;
  pilot.lastX = p.x;
  pilot.lastY = p.y;
  if (pilot.stillFrames > 40 && pilot.wiggleFrames == 0) {
    pilot.wiggleFrames = 25;
    pilot.wiggleX = int(nextMash() % 3) - 1;
    pilot.wiggleY = int(nextMash() % 3) - 1;
    pilot.stillFrames = 0;
  }
  if (pilot.wiggleFrames > 0) {
    pilot.wiggleFrames--;
    steer(keys, pilot.wiggleX, pilot.wiggleY);
    return;
  }

  Target t = chooseTarget(p);
  if (t.cellX < 0) return;  // nothing to do: wait for a port to open
  if (t.cellX != fieldCellX || t.cellY != fieldCellY || frame - fieldFrame > 60 ||
      whirlpools.size() != fieldWhirlpools) {
    buildField(t, true);
    fieldCellX = t.cellX;
    fieldCellY = t.cellY;
    fieldFrame = frame;
    fieldWhirlpools = whirlpools.size();
  }
  int nx = nodeOfX(p.x), ny = nodeOfY(p.y);
  int here = (nx >= 0 && nx < MapSize && ny >= 0 && ny < MapSize) ? distanceTo[nx * MapSize + ny]
                                                                    : -1;
  if (here < 0 && !nearWhirlpool(nx, ny)) {
    buildField(t, false);  // no way round the whirlpools: go through
    fieldFrame = frame;
    here = (nx >= 0 && nx < MapSize && ny >= 0 && ny < MapSize) ? distanceTo[nx * MapSize + ny]
                                                                : -1;
  }
  int goalX = t.aimX, goalY = t.aimY;
  if (here > 0) {
    static const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    int best = here;
    for (const auto& s : steps) {
      int cx = nx + s[0], cy = ny + s[1];
      if (cx < 0 || cy < 0 || cx >= MapSize || cy >= MapSize) continue;
      int d = distanceTo[cx * MapSize + cy];
      if (d >= 0 && d < best) {
        best = d;
        goalX = cx * 16 + 8;
        goalY = cy * 16 + 7;
      }
    }
  }
  steer(keys, sign(goalX - p.x), sign(goalY - p.y));
}

// With QB_AUTOPILOT_LOG set, a line on stderr whenever the game state, level or a life
// changes, for soak runs and for people watching a long run.
void logProgress(long frame) {
  static const bool enabled = std::getenv("QB_AUTOPILOT_LOG") != nullptr;
  static int lastState = -1000, lastLevel = -1, lastDeliveries = -1, lastHealth = -1;
  if (!enabled) return;
  const int health = playerShip ? playerShip->health : -1;
  if (GameState == lastState && level == lastLevel && deliveries == lastDeliveries &&
      health == lastHealth)
    return;
  std::fprintf(stderr,
               "frame %ld: state %d level %d deliveries %d gold %d high %d health %d pirates %d "
               "whirlpools %d\n",
               frame, GameState, level, deliveries, gold, highScore, health,
               int(ships.empty() ? 0 : ships.size() - 1), int(whirlpools.size()));
  if (playerShip && health < lastHealth && GameState == AtSea) {
    int nearest = 100000;
    for (size_t i = 1; i < ships.size(); i++)
      nearest = std::min(nearest, std::abs(ships[i]->x - playerShip->x) +
                                      std::abs(ships[i]->y - playerShip->y));
    std::fprintf(stderr, "  lost health: spin %d hitTimer %d nearest pirate %d ammo %d face %d,%d\n",
                 playerShip->spinTimer, playerShip->hitTimer, nearest, ammo, playerShip->faceX,
                 playerShip->faceY);
  }
  lastHealth = health;
  lastState = GameState;
  lastLevel = level;
  lastDeliveries = deliveries;
}

void autopilotButtons(long frame, uint8_t* keys) {
  switch (GameState) {
    case AtSea:
      if (playerShip)
        sail(frame, keys);
      else
        tap(frame, keys, KeyA);
      break;
    case TitleMenu:
      tap(frame, keys, menuCursor != 0 ? SDLK_UP : KeyA);
      break;
    default:  // credits, the high-score card, dialogues, game over: A moves on
      tap(frame, keys, KeyA);
      break;
  }
}

}  // namespace

bool headlessInputSourceKnown(const std::string& name) {
  return name == "random" || name == "autopilot";
}

void headlessInputSource(const std::string& name, long frame, uint8_t* keys) {
  logProgress(frame);
  if (name == "random") randomButtons(keys);
  if (name == "autopilot") autopilotButtons(frame, keys);
}
