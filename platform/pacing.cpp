// pacing.cpp: the wait that keeps the real loop at 40 frames per second.
#include "platform/pacing.h"

int frameWait(uint32_t frameStart, uint32_t now, uint32_t nowAgain) {
  uint32_t elapsed = now - frameStart;  // unsigned, so a wrapped clock still subtracts right
  if (elapsed > uint32_t(FramePeriodMs - 1)) return 0;
  int32_t wait = int32_t(frameStart + FramePeriodMs - nowAgain);
  return wait > 0 ? wait : 0;
}
