// render.cpp: map drawing with coast autotiling.
#include "world/render.h"

void drawWorldMap(int, int) {}
