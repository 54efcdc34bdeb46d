// storage_node.cpp: the headless runner's end of a save under Node, where there is nothing to do.
#include "platform/storage.h"

// Its files go straight to Node's disk, flushed as they are written: a save leaves nothing to
// hand over (the page's end of a save is in web_main.cpp, the desktop's in storage.cpp).
void keepSavedFiles() {}
