// pacing.h: the machine's side of the frame: 40 frames per second and the wait after each.
#pragma once
#include <cstdint>

constexpr int FramePeriodMs = 25;   // 40 frames per second

// Milliseconds to sleep after a frame that started at frameStart, given a clock reading
// taken now and again just before sleeping. A frame of 25 ms or more gets no wait.
int frameWait(uint32_t frameStart, uint32_t now, uint32_t nowAgain);
