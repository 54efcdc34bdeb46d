// autopilot.cpp: an input source that plays the game sensibly for tests, soak runs and
// benchmarks (menus and dialogues, trading between ports, gunnery, whirlpools), reading the
// game's state directly. Never part of the game itself.
#include "autopilot.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/state.h"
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

// The pilot's own generator for getting unstuck, so the game's draws stay the game's.
uint32_t wiggleState = 12345;
uint32_t nextWiggle() {
  wiggleState = wiggleState * 1103515245u + 12345u;
  return wiggleState >> 16;
}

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

// Route costs from the ship's node to every node (a small Dijkstra over the 56 x 56 nodes):
// a step costs 1, more near a whirlpool's pull and, when the guns are low, near a pirate,
// so a route bends round both but still goes through when there is no other way.
constexpr int NodeCount = MapSize * MapSize;
constexpr int Unreached = 1 << 29;
// A node in a whirlpool's inner ring (pulled two frames in three) is as good as shut: its
// pull beats a crossing ship. The outer ring pulls one frame in four and is only slow.
constexpr int InnerRingCost = 1000;
constexpr int OuterRingCost = 12;
int routeCost[NodeCount];
int routeParent[NodeCount];
int nodePenalty[NodeCount];
struct HeapEntry {
  int cost, node;
  // Smallest on top; equal costs by node, so every standard library pops the same order.
  bool operator<(const HeapEntry& o) const {
    return cost != o.cost ? cost > o.cost : node > o.node;
  }
};
HeapEntry heap[NodeCount * 4 + 8];

struct Field {
  int fromX = -1, fromY = -1;  // the ship's node it was built from
  long builtAt = -1000;
  bool shy = false;            // built with pirates costed
};
Field field;

void stampPenalties(const Ship& p, bool shy) {
  std::fill(std::begin(nodePenalty), std::end(nodePenalty), 0);
  for (const auto& w : whirlpools) {
    int wx = w->x / 16, wy = w->y / 16;
    for (int cx = wx - 2; cx <= wx + 2; cx++)
      for (int cy = wy - 2; cy <= wy + 2; cy++)
        if (cx >= 0 && cy >= 0 && cx < MapSize && cy < MapSize)
          nodePenalty[cx * MapSize + cy] +=
              std::abs(cx - wx) <= 1 && std::abs(cy - wy) <= 1 ? InnerRingCost : OuterRingCost;
  }
  if (!shy) return;
  for (size_t i = 1; i < ships.size(); i++) {
    const Ship& q = *ships[i];
    if (q.health <= 0 || &q == &p) continue;
    int qx = nodeOfX(q.x), qy = nodeOfY(q.y);
    for (int cx = qx - 3; cx <= qx + 3; cx++)
      for (int cy = qy - 3; cy <= qy + 3; cy++) {
        if (cx < 0 || cy < 0 || cx >= MapSize || cy >= MapSize) continue;
        int d = std::max(std::abs(cx - qx), std::abs(cy - qy));
        nodePenalty[cx * MapSize + cy] += (4 - d) * 8;
      }
  }
}

void buildField(const Ship& p, long frame, bool shy) {
  stampPenalties(p, shy);
  for (int& c : routeCost) c = Unreached;
  int sx = std::clamp(nodeOfX(p.x), 0, MapSize - 1), sy = std::clamp(nodeOfY(p.y), 0, MapSize - 1);
  int size = 0;
  routeCost[sx * MapSize + sy] = 0;
  routeParent[sx * MapSize + sy] = -1;
  heap[size++] = {0, sx * MapSize + sy};
  static const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  while (size > 0) {
    std::pop_heap(heap, heap + size);
    HeapEntry e = heap[--size];
    if (e.cost != routeCost[e.node]) continue;
    int cx = e.node / MapSize, cy = e.node % MapSize;
    for (const auto& s : steps) {
      int nx = cx + s[0], ny = cy + s[1];
      if (!nodeOpen(nx, ny)) continue;
      int n = nx * MapSize + ny, cost = e.cost + 1 + nodePenalty[n];
      if (cost >= routeCost[n] || size >= int(std::size(heap))) continue;
      routeCost[n] = cost;
      routeParent[n] = e.node;
      heap[size++] = {cost, n};
      std::push_heap(heap, heap + size);
    }
  }
  field.fromX = sx;
  field.fromY = sy;
  field.builtAt = frame;
  field.shy = shy;
}

struct MoorField;
struct Target {
  int cellX = -1, cellY = -1;  // the cell to reach
  int aimX = 0, aimY = 0;      // where to steer once next to it
  int goalNode = -1;           // the cheapest node beside it
  int cost = Unreached;
  const MoorField* moor = nullptr;  // a port's last pixels
};

// The nodes from which the ship reaches a cell by steering straight at it: the cell's own
// node, the one above, and those beside them.
Target reachOf(int cellX, int cellY, int aimX, int aimY) {
  Target t;
  t.cellX = cellX;
  t.cellY = cellY;
  t.aimX = aimX;
  t.aimY = aimY;
  for (int dy = 0; dy >= -1; dy--)
    for (int dx : {0, -1, 1}) {
      int cx = cellX + dx, cy = cellY + dy;
      if (!nodeOpen(cx, cy)) continue;
      int c = routeCost[cx * MapSize + cy];
      if (c < t.cost) {
        t.cost = c;
        t.goalNode = cx * MapSize + cy;
      }
    }
  return t;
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

// Whether the ship's box is clear of land at (x, y), as the movement test sees it.
bool probeFree(int x, int y) {
  for (int px : {x - 7, x + 7})
    for (int py : {y - 7, y + 7, y + 13})
      if (probeBlocked(px, py)) return false;
  return true;
}

// The port the ship would be moored at in (x, y), by the same probes as the docking test.
const Port* mooredPortAt(int x, int y) {
  const int probes[4][2] = {{x, y + 6}, {x, y - 4}, {x + 6, y}, {x - 6, y}};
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
const Port* mooredPort(const Ship& p) { return mooredPortAt(p.x, p.y); }

// The last pixels to a port are found pixel by pixel: the ship's box is taller than a cell,
// so a port between two land cells can be reached from some sides only, and never from a
// node's centre. Each live port keeps the pixel distances to its mooring places in a
// window around it, rebuilt when the cells there change.
constexpr int MoorSpan = 80;    // window side in pixels
constexpr int MoorMargin = 32;  // pixels of the window left of and above the port cell
constexpr int MoorFar = 1 << 20;
struct MoorField {
  int portX = -1, portY = -1;
  uint32_t signature = 0;
  int left = 0, top = 0;
  int dist[MoorSpan * MoorSpan];
};
MoorField moorFields[8];
int moorQueue[MoorSpan * MoorSpan];

uint32_t windowSignature(int px, int py) {
  uint32_t s = 0;
  for (int cx = px - 3; cx <= px + 3; cx++)
    for (int cy = py - 3; cy <= py + 3; cy++)
      if (cx >= 0 && cy >= 0 && cx < MapSize && cy < MapSize)
        s = s * 31u + uint32_t(uint8_t(mapCell(cx, cy)));
  return s;
}

int moorDistance(const MoorField& m, int x, int y) {
  int wx = x - m.left, wy = y - m.top;
  if (wx < 0 || wy < 0 || wx >= MoorSpan || wy >= MoorSpan) return MoorFar;
  return m.dist[wy * MoorSpan + wx];
}

const MoorField& moorFieldOf(size_t index, const Port& port) {
  MoorField& m = moorFields[index % std::size(moorFields)];
  const uint32_t signature = windowSignature(port.x, port.y);
  if (m.portX == port.x && m.portY == port.y && m.signature == signature) return m;
  m.portX = port.x;
  m.portY = port.y;
  m.signature = signature;
  m.left = port.x * 16 - MoorMargin;
  m.top = port.y * 16 - MoorMargin;
  int tail = 0;
  for (int wy = 0; wy < MoorSpan; wy++)
    for (int wx = 0; wx < MoorSpan; wx++) {
      const int x = m.left + wx, y = m.top + wy;
      const Port* at = probeFree(x, y) ? mooredPortAt(x, y) : nullptr;
      const bool moors = at && at->x == port.x && at->y == port.y;
      m.dist[wy * MoorSpan + wx] = moors ? 0 : MoorFar;
      if (moors) moorQueue[tail++] = wy * MoorSpan + wx;
    }
  // One axis at a time, as the ship moves when a diagonal step is refused on one of them.
  for (int head = 0; head < tail; head++) {
    const int here = moorQueue[head], wx = here % MoorSpan, wy = here / MoorSpan;
    static const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& s : steps) {
      const int nx = wx + s[0], ny = wy + s[1];
      if (nx < 0 || ny < 0 || nx >= MoorSpan || ny >= MoorSpan) continue;
      int& d = m.dist[ny * MoorSpan + nx];
      if (d != MoorFar || !probeFree(m.left + nx, m.top + ny)) continue;
      d = m.dist[here] + 1;
      moorQueue[tail++] = ny * MoorSpan + nx;
    }
  }
  return m;
}

// The step (dx, dy) down the mooring distances from (x, y); false when (x, y) has none.
bool moorStep(const MoorField& m, int x, int y, int& stepX, int& stepY) {
  const int here = moorDistance(m, x, y);
  if (here >= MoorFar) return false;
  int best = here;
  stepX = stepY = 0;
  for (int dx = -1; dx <= 1; dx++)
    for (int dy = -1; dy <= 1; dy++) {
      const int d = moorDistance(m, x + dx, y + dy);
      // A diagonal step needs both of its single-axis steps open, as moveShip tests them.
      if (dx != 0 && dy != 0 &&
          (moorDistance(m, x + dx, y) >= MoorFar || moorDistance(m, x, y + dy) >= MoorFar))
        continue;
      if (d < best) {
        best = d;
        stepX = dx;
        stepY = dy;
      }
    }
  return true;
}

// The grey port chosen last time stays the goal while it is live and not much farther than
// another, so the pilot does not swing between two ports of about equal distance.
int greyCellX = -1, greyCellY = -1;

// A port is reached through the open node nearest by route whose centre lies in its
// mooring window with a way to a mooring place.
Target portTarget(size_t index, const Port& port) {
  Target t;
  t.cellX = port.x;
  t.cellY = port.y;
  t.aimX = port.x * 16 + 8;
  t.aimY = port.y * 16 + 8;
  t.moor = &moorFieldOf(index, port);
  for (int cx = port.x - 2; cx <= port.x + 2; cx++)
    for (int cy = port.y - 2; cy <= port.y + 2; cy++) {
      if (!nodeOpen(cx, cy) || moorDistance(*t.moor, cx * 16 + 8, cy * 16 + 7) >= MoorFar)
        continue;
      const int c = routeCost[cx * MapSize + cy];
      if (c < t.cost) {
        t.cost = c;
        t.goalNode = cx * MapSize + cy;
      }
    }
  return t;
}

// Where to sail. Every sale counts towards the set of islands whatever its size, so a
// single unit goes straight to the buyer. Low health sends the ship to a port that repairs
// (a repair port repairs with cargo aboard, any live port at one point of health), low
// ammunition to the nearest barrel.
Target chooseTarget(const Ship& p) {
  Target buyer, grey, repair, barrel;
  for (size_t i = 0; i < ports.size(); i++) {
    const Port* port = ports[i].get();
    if (port->state == PortIdle) continue;
    Target t = portTarget(i, *port);
    if (t.goalNode < 0) continue;
    if (port->state == PortBuying) {
      buyer = t;
      continue;
    }
    int stickyCost = port->x == greyCellX && port->y == greyCellY ? t.cost - 8 : t.cost;
    if (stickyCost < grey.cost) grey = t;
    if (port->state == PortHasRepairs && t.cost < repair.cost) repair = t;
  }
  for (const auto& b : barrels) {
    Target t = reachOf(b->x / 16, b->y / 16, b->x, b->y);
    if (t.goalNode >= 0 && t.cost < barrel.cost) barrel = t;
  }
  if (grey.goalNode >= 0) {
    greyCellX = grey.cellX;
    greyCellY = grey.cellY;
  }
  // A goal only reached through a whirlpool's inner ring waits until the whirlpool is gone.
  const bool hasBuyer = buyer.goalNode >= 0 && buyer.cost < InnerRingCost;
  const bool hasGrey = grey.goalNode >= 0 && grey.cost < InnerRingCost;
  const bool hasRepair = repair.goalNode >= 0 && repair.cost < InnerRingCost;
  const bool hasBarrel = barrel.goalNode >= 0 && barrel.cost < InnerRingCost;
  // A nearly empty gun deck is the first need; a near barrel is worth a short detour.
  if (hasBarrel && ammo <= 5) return barrel;
  if (hasBarrel && ammo <= 8 && barrel.cost < 30) return barrel;
  if (hasBarrel && ammo <= 11 && barrel.cost < 12) return barrel;
  if (p.health <= 1 && hasGrey) return grey;
  // Repairs add four points with no upper limit, and a repair port repairs below eight.
  if (hasRepair && cargo > 0 &&
      (p.health <= 5 || (p.health <= 7 && (!hasBuyer || repair.cost <= buyer.cost + 20))))
    return repair;
  if (cargo > 0 && hasBuyer) return buyer;
  if (cargo < 8 && hasGrey) return grey;
  if (hasBarrel && ammo < 12) return barrel;
  return Target();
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

// What the pilot did in a frame, counted for the progress log.
enum PilotMode {
  ModeDodge, ModeFire, ModeTurn, ModeWait, ModeFlee, ModeWhirlpool, ModeWiggle, ModeRoute,
  ModeIdle, ModeCount
};
const char* const pilotModeNames[] = {"dodge", "fire", "turn", "wait", "flee",
                                      "whirlpool", "wiggle", "route", "idle"};
static_assert(sizeof pilotModeNames / sizeof *pilotModeNames == ModeCount, "one name a mode");
long modeFrames[ModeCount] = {};

// The nearest living pirate within range pixels on both axes, or nullptr.
const Ship* nearestPirate(const Ship& p, int range) {
  const Ship* best = nullptr;
  for (size_t i = 1; i < ships.size(); i++) {
    const Ship& q = *ships[i];
    if (q.health <= 0 || std::abs(q.x - p.x) > range || std::abs(q.y - p.y) > range) continue;
    if (!best || std::abs(q.x - p.x) + std::abs(q.y - p.y) <
                     std::abs(best->x - p.x) + std::abs(best->y - p.y))
      best = &q;
  }
  return best;
}

// The step that takes the ship farthest from a pirate, or -1 when every step is blocked.
int fleeStep(const Ship& p, const Ship& threat) {
  int bestK = -1, bestDistance = -1;
  for (int k = 0; k < 8; k++) {
    int x = p.x + neighbourSteps[k][0], y = p.y + neighbourSteps[k][1];
    if (!probeFree(x, y)) continue;
    int d = std::abs(threat.x - x) + std::abs(threat.y - y);
    if (d > bestDistance) {
      bestDistance = d;
      bestK = k;
    }
  }
  return bestK;
}

PilotMode sail(long frame, uint8_t* keys) {
  const Ship& p = *playerShip;
  const bool free = p.fireTimer <= 0 && p.hitTimer <= 0 && p.spinTimer == 0;

  // Dodge: a pirate's ball that would hit the ship where it is makes it sidestep.
  if (free && ballComing(p, 0, 0)) {
    for (int k = 0; k < 8; k++) {
      int dx = neighbourSteps[k][0], dy = neighbourSteps[k][1];
      if (probeFree(p.x + dx, p.y + dy) && !ballComing(p, dx, dy)) {
        steer(keys, dx, dy);
        return ModeDodge;
      }
    }
  }

  const Port* moored = mooredPort(p);
  const bool waiting = moored && moored->state != PortIdle &&
                       !(moored->state == PortBuying && cargo == 0);

  // Gunnery: a pirate alongside gets a broadside; one close by but not alongside is
  // brought alongside by a one-pixel turn (a ship faces the way it last moved).
  if (ammo > 0 && free) {
    const Ship* threat = nullptr;
    for (size_t i = 1; i < ships.size(); i++) {
      const Ship& q = *ships[i];
      if (q.health <= 0 || std::abs(q.x - p.x) > 44 || std::abs(q.y - p.y) > 44) continue;
      if (broadsideHits(p, q, 1)) {
        tap(frame, keys, KeyA);
        return ModeFire;
      }
      if (broadsideHits(p, q, 0)) {
        tap(frame, keys, KeyB);
        return ModeFire;
      }
      if (!threat || std::abs(q.x - p.x) + std::abs(q.y - p.y) <
                         std::abs(threat->x - p.x) + std::abs(threat->y - p.y))
        threat = &q;
    }
    if (threat && frame % 2 == 1) {  // turn on odd frames, so a tap's release is not lost
      // A step into a coast only moves (and turns) along it, so the heading is the step
      // that moveShip would really take.
      for (int k = 0; k < 8; k++) {
        int x = p.x, y = p.y;
        predictStep(x, y, neighbourSteps[k][0], neighbourSteps[k][1]);
        if (x == p.x && y == p.y) continue;
        Ship turned = p;
        turned.x = x;
        turned.y = y;
        turned.faceX = x - p.x;
        turned.faceY = y - p.y;
        if (!broadsideHits(turned, *threat, 1) && !broadsideHits(turned, *threat, 0)) continue;
        steer(keys, neighbourSteps[k][0], neighbourSteps[k][1]);
        return ModeTurn;
      }
      // Close to a pirate that no heading from here can answer (a port in a narrow
      // inlet): stand off from it rather than be shot at while moored.
      if (std::abs(threat->x - p.x) <= 30 && std::abs(threat->y - p.y) <= 30 &&
          dockProgress < 20) {
        int k = fleeStep(p, *threat);
        if (k >= 0) {
          steer(keys, neighbourSteps[k][0], neighbourSteps[k][1]);
          return ModeFlee;
        }
      }
    }
  }

  // With no cannonballs a pirate close by is a danger: the wait at a port is given up
  // unless it is nearly over.
  const Ship* danger = ammo == 0 ? nearestPirate(p, 64) : nullptr;
  const bool nearlyDone = dockProgress >= 20;
  // Moored at a live port: keep still until it acts, but steer back against the pull of
  // a nearby whirlpool in the frames it pulls, so the wait is not lost.
  if (waiting && (!danger || nearlyDone)) {
    int pullX = 0, pullY = 0;
    predictPull(p, pullX, pullY);
    steer(keys, -pullX, -pullY);
    return ModeWait;
  }

  // Out of a whirlpool's reach first.
  for (const auto& w : whirlpools) {
    int dx = p.x - w->x, dy = p.y - w->y;
    if (std::abs(dx) <= 27 && std::abs(dy) <= 27) {
      steer(keys, dx >= 0 ? 1 : -1, dy >= 0 ? 1 : -1);
      return ModeWhirlpool;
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
    pilot.wiggleX = int(nextWiggle() % 3) - 1;
    pilot.wiggleY = int(nextWiggle() % 3) - 1;
    pilot.stillFrames = 0;
  }
  if (pilot.wiggleFrames > 0) {
    pilot.wiggleFrames--;
    steer(keys, pilot.wiggleX, pilot.wiggleY);
    return ModeWiggle;
  }

  // The route field follows the ship node by node, and is refreshed while pirates move
  // when the guns are low enough to keep clear of them.
  const bool shy = ammo <= 5;
  const int nx = nodeOfX(p.x), ny = nodeOfY(p.y);
  if (nx != field.fromX || ny != field.fromY || shy != field.shy ||
      frame - field.builtAt >= (shy ? 8 : 40))
    buildField(p, frame, shy);
  Target t = chooseTarget(p);
  if (t.goalNode < 0) {
    // Nothing to sail for: keep away from an armed pirate while waiting for a port.
    if (danger) {
      int k = fleeStep(p, *danger);
      if (k >= 0) {
        steer(keys, neighbourSteps[k][0], neighbourSteps[k][1]);
        return ModeFlee;
      }
    }
    return ModeIdle;
  }
  int stepX = 0, stepY = 0;
  if (t.moor && moorStep(*t.moor, p.x, p.y, stepX, stepY)) {
    steer(keys, stepX, stepY);
    return ModeRoute;
  }
  int goalX = t.aimX, goalY = t.aimY;
  const int here = nx * MapSize + ny;
  if (t.goalNode != here) {
    // Walk the route back from the goal to the node after the ship's own.
    int n = t.goalNode;
    for (int guard = 0; guard < NodeCount && routeParent[n] >= 0 && routeParent[n] != here;
         guard++)
      n = routeParent[n];
    goalX = (n / MapSize) * 16 + 8;
    goalY = (n % MapSize) * 16 + 7;
  }
  steer(keys, sign(goalX - p.x), sign(goalY - p.y));
  // QB_AUTOPILOT_TRACE=N prints the route every N frames, for a pilot that seems lost.
  static const long traceEvery = std::getenv("QB_AUTOPILOT_TRACE")
                                     ? std::max(1L, std::atol(std::getenv("QB_AUTOPILOT_TRACE")))
                                     : 0;
  if (traceEvery > 0 && frame % traceEvery == 0)
    std::fprintf(stderr, "trace %ld: ship %d,%d target cell %d,%d cost %d step to %d,%d\n",
                 frame, p.x, p.y, t.cellX, t.cellY, t.cost, goalX, goalY);
  return ModeRoute;
}

}  // namespace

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
  if (level != lastLevel || (GameState == HighScoreCard && lastState != HighScoreCard)) {
    // What the pilot spent its frames on since the last such line.
    long total = 0;
    for (long n : modeFrames) total += n;
    if (total > 0) {
      std::fprintf(stderr, "  pilot frames:");
      for (int m = 0; m < ModeCount; m++)
        if (modeFrames[m] > 0) std::fprintf(stderr, " %s %ld", pilotModeNames[m], modeFrames[m]);
      std::fprintf(stderr, "\n");
    }
    std::fill(std::begin(modeFrames), std::end(modeFrames), 0);
  }
  lastHealth = health;
  lastState = GameState;
  lastLevel = level;
  lastDeliveries = deliveries;
}

void autopilotButtons(long frame, uint8_t* keys) {
  switch (GameState) {
    case AtSea:
      if (!playerShip || seaOverlay == Dialogue)
        tap(frame, keys, KeyA);
      else if (seaOverlay == Chart)
        tap(frame, keys, KeyStart);
      else if (playerShip->health > 0)
        modeFrames[sail(frame, keys)]++;
      break;
    case TitleMenu:
      tap(frame, keys, menuCursor != 0 ? SDLK_UP : KeyA);
      break;
    default:  // credits, the high-score card, dialogues, game over: A moves on
      tap(frame, keys, KeyA);
      break;
  }
}
