// display_node.cpp: the headless runner under Node has no screen: the display opens at once
// and presenting shows nothing (the frames it dumps and hashes come from the frame buffer).
#include "platform/display.h"

bool openDisplay() { return true; }

void presentFrame() {}

// Its files go straight to Node's disk, flushed as they are written: a save leaves nothing to
// hand over (the page's end of a save is in web_main.cpp, the desktop's in storage.cpp).
#include "platform/storage.h"

void keepSavedFiles() {}
