// ports.cpp: ports, cargo and gold.
#include "sea/ports.h"

#include "sea/seaframe.h"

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

void drawPortMarkers(const Camera&) {}
bool dockStep(const Camera&) { return true; }
void drawActionIcon(const Camera&) {}
void reopenPort() {}
