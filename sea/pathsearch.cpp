// pathsearch.cpp: pirate route search.
#include "sea/pathsearch.h"

void searchPath(Ship*) {}
