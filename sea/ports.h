// ports.h: ports, cargo and gold: markers, docking, the port actions and reopening.
#pragma once
#include <memory>
#include <vector>

struct Camera;

enum PortState { PortIdle = -1, PortBuying = 0, PortHasCargo = 1, PortHasRepairs = 2 };

struct Port {
  int x;      // cell column of its TilePort cell
  int y;      // cell row
  int state;  // PortState
};

extern std::vector<std::unique_ptr<Port>> ports;
extern int gold;
extern int cargo;
extern int deliveries;
extern int level;
extern int dockProgress;
extern int progressBarTimer;
extern int actionIcon;
extern int actionIconTimer;
extern int tutorialPending;

void drawPortMarkers(const Camera& camera);
// False when moored empty-handed at the buying port: the action icon is skipped this frame.
bool dockStep(const Camera& camera);
void drawActionIcon(const Camera& camera);
void reopenPort();
