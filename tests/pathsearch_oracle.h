// pathsearch_oracle.h: the pirates' route search written out plainly, list by list, as the
// reference the fast search in sea/pathsearch.cpp must agree with. Used by the path search
// tests and by the path search benchmark; never by the game.
#pragma once

#include <cstdlib>
#include <vector>

#include "sea/ships.h"
#include "world/map.h"

namespace oracle {

struct PathNode {
  int x;
  int y;
  int cost;
  PathNode* parent;
};

inline std::vector<PathNode*> openNodes;
inline std::vector<PathNode*> closedNodes;
inline PathNode* pathGoal = nullptr;

inline int squaredDistance(int ax, int ay, int bx, int by) {
  double dx = ax - bx, dy = ay - by;
  return int(dx * dx + dy * dy);
}

inline bool passableCell(int x, int y) {
  int v = worldMap[x * MapSize + y];
  return v == 0 || v == 1 || v == -50;
}

// Same inputs and outputs as searchPath: the pirate's cell and stuckTimer, the player's
// cell, worldMap; writes the pirate's waypoint.
inline void searchPath(Ship* pirate, const Ship* player) {
  int sx = pirate->x / 16, sy = pirate->y / 16;
  int gx = player->x / 16, gy = player->y / 16;
  if (sx == gx && sy == gy) return;
  for (PathNode* n : openNodes) delete n;
  openNodes.clear();
  for (PathNode* n : closedNodes) delete n;
  closedNodes.clear();
  PathNode* start = new PathNode{sx, sy, 10000, nullptr};
  openNodes.push_back(start);
  start->cost = 0;
  pathGoal = nullptr;
  int d0 = squaredDistance(sx, sy, gx, gy);
  int left = 500;
  for (;;) {
    PathNode* best = nullptr;
    int bestScore = d0 * 150;
    for (int i = int(openNodes.size()) - 1; i >= 0; i--) {
      PathNode* n = openNodes[size_t(i)];
      int d = squaredDistance(n->x, n->y, gx, gy);
      int p = d != 0 ? d0 / d : d0;
      int score = n->cost - 50 * p;
      if (score < bestScore) {
        best = n;
        bestScore = score;
      }
    }
    if (!best) break;
    for (size_t i = 0; i < openNodes.size(); i++) {
      if (openNodes[i] == best) {
        openNodes.erase(openNodes.begin() + long(i));
        break;
      }
    }
    closedNodes.push_back(best);
    if (best->x == gx && best->y == gy) {
      pathGoal = best;
      break;
    }
    int k = 0;
    while (k <= 7) {
      int nx = best->x + neighbourSteps[k][0];
      int ny = best->y + neighbourSteps[k][1];
      bool tried = nx >= 0 && nx <= 55 && ny >= 0 && ny <= 55 && passableCell(nx, ny);
      if (tried) {
        for (PathNode* c : closedNodes) {
          if (c->x == nx && c->y == ny) {
            tried = false;
            break;
          }
        }
      }
      if (tried) {
        int newCost = best->cost + (k % 2 == 1 ? 5 : 3);
        PathNode* open = nullptr;
        for (int i = int(openNodes.size()) - 1; i >= 0 && !open; i--)
          if (openNodes[size_t(i)]->x == nx && openNodes[size_t(i)]->y == ny)
            open = openNodes[size_t(i)];
        if (open) {
          if (newCost < open->cost) {
            open->cost = newCost;
            open->parent = best;
          }
        } else {
          PathNode* n = new PathNode{nx, ny, 10000, nullptr};
          openNodes.push_back(n);
          n->cost = newCost;
          n->parent = best;
        }
      }
      if (k % 2 == 1)
        k += 1;
      else
        k += pirate->stuckTimer <= 0 ? 1 : 2;
    }
    left -= 1;
    if (left == 0) break;
  }
  if (!pathGoal) {
    pirate->waypointX = -1;
    pirate->waypointY = -1;
    return;
  }
  PathNode* step = pathGoal;
  if (step->parent) {
    while (step->parent && !(step->parent->x == sx && step->parent->y == sy)) step = step->parent;
  }
  pirate->waypointX = step->x * 16 + 8;
  pirate->waypointY = step->y * 16;
}

// Frees what the last search left in the lists (for leak checkers).
inline void release() {
  for (PathNode* n : openNodes) delete n;
  openNodes.clear();
  for (PathNode* n : closedNodes) delete n;
  closedNodes.clear();
  pathGoal = nullptr;
}

}  // namespace oracle
