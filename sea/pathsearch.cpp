// pathsearch.cpp: the pirates' best-first route search toward the player's cell; run by
// the pirate behaviour every few frames per pirate.
//
// The search ranks an open node by score = cost - 50 * (D0 / d), where D0 and d are the
// squared distances of the start and of the node to the goal, and among equal scores takes
// the node that joined the open set last. A node keeps its place in that order when a
// cheaper route re-parents it. Instead of scanning lists, each cell has one slot in a
// cell-indexed table (a cell is reached by at most one node per search, and an expanded
// cell counts as blocked), and the open set is a binary heap ordered by (score, newest
// first) with a back index per node so a lowered cost can sift the node up. Nodes come
// from a fixed pool reused by every search, so a search allocates nothing.
#include "sea/pathsearch.h"

#include <cstdint>

#include "sea/ships.h"
#include "world/map.h"

namespace {

constexpr int MaxExpansions = 500;
constexpr int OrthogonalCost = 3;
constexpr int DiagonalCost = 5;
constexpr int CellCount = MapSize * MapSize;
constexpr int IndexBits = 12;  // a node's pool index (< 4096) in the low bits of its key
constexpr int IndexMask = (1 << IndexBits) - 1;
static_assert(CellCount <= IndexMask + 1, "every cell needs a pool index");

// The search's own copy of the map with a border of blocked cells, so neighbours need no
// bounds test. Column-major like worldMap: padded cell (x, y) at (x + 1) * Stride + y + 1.
constexpr int Stride = MapSize + 2;
constexpr int16_t Blocked = -2;  // land, rock, off the map, or already expanded
constexpr int16_t Unseen = -1;   // passable and not yet reached; >= 0: its open node
int16_t grid[Stride * Stride];

// The node pool, one column per field. Nodes are taken in the order they join the open
// set, so a node's pool index is also its place in the tie order.
int16_t nodeX[CellCount];
int16_t nodeY[CellCount];
int nodeCost[CellCount];
int nodeRatio[CellCount];       // 50 * (D0 / d): fixed for a node's cell within one search
int16_t nodeParent[CellCount];  // -1 for the start node
int16_t nodeHeapPos[CellCount]; // place in openHeap
int nodesUsed = 0;

// The open set as a binary min-heap of keys (score << 12) | (4095 - index): one comparison
// orders by score and, among equal scores, puts the newest node first.
int64_t openHeap[CellCount];
int openCount = 0;

inline int64_t keyOf(int score, int index) {
  return int64_t(score) * (IndexMask + 1) + (IndexMask - index);
}
inline int indexOf(int64_t key) { return IndexMask - int(key & IndexMask); }

void siftUp(int i, int64_t key) {
  while (i > 0) {
    int up = (i - 1) >> 1;
    int64_t above = openHeap[up];
    if (above <= key) break;
    openHeap[i] = above;
    nodeHeapPos[indexOf(above)] = int16_t(i);
    i = up;
  }
  openHeap[i] = key;
  nodeHeapPos[indexOf(key)] = int16_t(i);
}

int popBest() {
  int best = indexOf(openHeap[0]);
  openCount--;
  if (openCount > 0) {
    int64_t key = openHeap[openCount];
    int i = 0;
    for (;;) {
      int child = 2 * i + 1;
      if (child >= openCount) break;
      int64_t c = openHeap[child];
      if (child + 1 < openCount && openHeap[child + 1] < c) c = openHeap[++child];
      if (key <= c) break;
      openHeap[i] = c;
      nodeHeapPos[indexOf(c)] = int16_t(i);
      i = child;
    }
    openHeap[i] = key;
    nodeHeapPos[indexOf(key)] = int16_t(i);
  }
  return best;
}

struct Search {
  int d0;
  int gx;
  int gy;
};

void addNode(const Search& s, int x, int y, int cost, int parent) {
  int index = nodesUsed++;
  int d = (x - s.gx) * (x - s.gx) + (y - s.gy) * (y - s.gy);
  nodeX[index] = int16_t(x);
  nodeY[index] = int16_t(y);
  nodeCost[index] = cost;
  nodeRatio[index] = 50 * (d != 0 ? s.d0 / d : s.d0);
  nodeParent[index] = int16_t(parent);
  siftUp(openCount++, keyOf(cost - nodeRatio[index], index));
  if (unsigned(x) < unsigned(MapSize) && unsigned(y) < unsigned(MapSize))
    grid[(x + 1) * Stride + y + 1] = int16_t(index);
}

// Neighbour (x + Dx, y + Dy) of node `from`, whose padded cell is `cell`.
template <int Dx, int Dy>
inline void tryStep(const Search& s, int from, int x, int y, int cell, int cost) {
  constexpr int StepCost = (Dx != 0 && Dy != 0) ? DiagonalCost : OrthogonalCost;
  const int known = grid[cell + Dx * Stride + Dy];
  if (known == Unseen) {
    addNode(s, x + Dx, y + Dy, cost + StepCost, from);
  } else if (known >= 0 && cost + StepCost < nodeCost[known]) {
    // Re-parented: its score drops, its place in the tie order stays as it was.
    nodeCost[known] = cost + StepCost;
    nodeParent[known] = int16_t(from);
    siftUp(nodeHeapPos[known], keyOf(cost + StepCost - nodeRatio[known], known));
  }
}

// The neighbours in the order of neighbourSteps: (-1, 0), (-1, -1), (0, -1), (-1, 1),
// (0, 1), (1, -1), (1, 0), (1, 1); a stuck pirate tries only the orthogonal ones.
void expand(const Search& s, int from, bool stuck) {
  const int x = nodeX[from], y = nodeY[from], cost = nodeCost[from];
  const int cell = (x + 1) * Stride + y + 1;
  if (stuck) {
    tryStep<-1, 0>(s, from, x, y, cell, cost);
    tryStep<0, -1>(s, from, x, y, cell, cost);
    tryStep<0, 1>(s, from, x, y, cell, cost);
    tryStep<1, 0>(s, from, x, y, cell, cost);
  } else {
    tryStep<-1, 0>(s, from, x, y, cell, cost);
    tryStep<-1, -1>(s, from, x, y, cell, cost);
    tryStep<0, -1>(s, from, x, y, cell, cost);
    tryStep<-1, 1>(s, from, x, y, cell, cost);
    tryStep<0, 1>(s, from, x, y, cell, cost);
    tryStep<1, -1>(s, from, x, y, cell, cost);
    tryStep<1, 0>(s, from, x, y, cell, cost);
    tryStep<1, 1>(s, from, x, y, cell, cost);
  }
}

// The order above must be the shared step table's.
bool stepsMatchTable() {
  static const int order[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {-1, 1},
                                  {0, 1},  {1, -1},  {1, 0},  {1, 1}};
  for (int k = 0; k < 8; k++)
    if (order[k][0] != neighbourSteps[k][0] || order[k][1] != neighbourSteps[k][1]) return false;
  return true;
}

// Water, ports and whirlpools are passable, as for ship movement.
void copyMap() {
  for (int i = 0; i < Stride; i++) {
    grid[i] = Blocked;
    grid[(Stride - 1) * Stride + i] = Blocked;
  }
  for (int x = 0; x < MapSize; x++) {
    int16_t* column = grid + (x + 1) * Stride;
    const int8_t* cells = worldMap + x * MapSize;
    column[0] = Blocked;
    column[Stride - 1] = Blocked;
    for (int y = 0; y < MapSize; y++) {
      int8_t v = cells[y];
      column[y + 1] = (v == TileWater || v == TilePort || v == TileWhirlpool) ? Unseen : Blocked;
    }
  }
}

}  // namespace

void searchPath(Ship* pirate) {
  static const bool stepsMatch = stepsMatchTable();
  if (!pirate || !playerShip || !stepsMatch) return;
  const int sx = pirate->x / 16, sy = pirate->y / 16;
  const int gx = playerShip->x / 16, gy = playerShip->y / 16;
  if (sx == gx && sy == gy) return;

  copyMap();
  nodesUsed = 0;
  openCount = 0;
  const Search s{(sx - gx) * (sx - gx) + (sy - gy) * (sy - gy), gx, gy};
  // A node scoring at or above this is never chosen; with none below it the search ends.
  const int64_t threshold = keyOf(s.d0 * 150, IndexMask);
  const bool stuck = pirate->stuckTimer > 0;
  addNode(s, sx, sy, 0, -1);

  int goal = -1;
  for (int left = MaxExpansions; left > 0; left--) {
    if (openCount == 0 || openHeap[0] >= threshold) break;
    const int best = popBest();
    const int x = nodeX[best], y = nodeY[best];
    if (x == gx && y == gy) {
      goal = best;
      break;
    }
    if (unsigned(x) < unsigned(MapSize) && unsigned(y) < unsigned(MapSize)) {
      grid[(x + 1) * Stride + y + 1] = Blocked;  // expanded: never reached again
      expand(s, best, stuck);
    }
  }

  if (goal < 0) {
    pirate->waypointX = -1;
    pirate->waypointY = -1;
    return;
  }
  // The first step: walk back from the goal to the node whose parent is the start.
  int step = goal;
  while (nodeParent[step] >= 0 &&
         !(nodeX[nodeParent[step]] == sx && nodeY[nodeParent[step]] == sy))
    step = nodeParent[step];
  pirate->waypointX = nodeX[step] * 16 + 8;
  pirate->waypointY = nodeY[step] * 16;
}
