// seaframe.h: one frame of sea play: input, the scene drawn back to front, the world
// update and the heads-up display.
#pragma once

// The view of a frame: world (wx, wy) shows at screen (wx - leftPixel, wy - topPixel).
struct Camera {
  int leftPixel;
  int topPixel;
};

// Called by the dispatcher once per frame while GameState is AtSea.
void updateSeaFrame();
