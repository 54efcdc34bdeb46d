// display_node.cpp: the headless runner under Node has no screen: the display opens at once
// and presenting shows nothing (the frames it dumps and hashes come from the frame buffer).
#include "platform/display.h"

bool openDisplay() { return true; }

void presentFrame() {}

// Nothing is presented, so no ghost is drawn over it.
void (*presentOverlay)(uint8_t*, int, int, int) = nullptr;
