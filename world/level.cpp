// level.cpp: level setup and teardown.
#include "world/level.h"

#include "sea/ports.h"

Port* compassTarget = nullptr;

void setupLevel() {}
void startNextIslands() {}
void clearLevel() {}
Port* assignRandomPort(Port*, int) { return nullptr; }
