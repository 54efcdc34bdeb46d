// storage.cpp: the desktop's and the handheld's end of a save (the page's is in web_main.cpp).
#include "platform/storage.h"

#ifndef __EMSCRIPTEN__
void keepSavedFiles() {}
#endif
