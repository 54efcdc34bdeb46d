// sky.h: the gulls and clouds over the sea and the shadows they cast.
#pragma once
#include <cstdint>

struct Camera;

struct Gull {
  int rangeX;
  int rangeY;
  int flap;
  int stepX;
  int stepY;
  int x;
  int y;
  int goalX;
  int goalY;
};

struct Cloud {
  int x;
  int y;
  const uint8_t* art;
  int size;
  int frameBase;
  int frameStride;
  int phase;
  int wrapX;
  int wrapY;
};

constexpr int GullCount = 18;
constexpr int CloudCount = 34;
extern Gull gulls[GullCount];
extern Cloud clouds[CloudCount];

void scatterGullsAndClouds();
void updateAndDrawGulls(const Camera& camera);
void drawCloudShadows(const Camera& camera);
void updateAndDrawClouds(const Camera& camera);
