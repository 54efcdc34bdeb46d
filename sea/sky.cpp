// sky.cpp: gulls, clouds and their shadows.
#include "sea/sky.h"

#include "sea/seaframe.h"

Gull gulls[GullCount] = {};
Cloud clouds[CloudCount] = {};

void scatterGullsAndClouds() {}
void updateAndDrawGulls(const Camera&) {}
void drawCloudShadows(const Camera&) {}
void updateAndDrawClouds(const Camera&) {}
