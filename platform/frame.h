// frame.h: one whole frame of the game (dispatcher, buttons, vibration, presentation,
// clear, tick), the animation counter, the save directory and the frame pacing rule.
#pragma once
#include <cstdint>
#include <string>

constexpr int FramePeriodMs = 25;   // 40 frames per second

extern int frameTick;               // 0..119, advanced after each presentation
extern std::string saveDirectory;   // home followed by "/.Quillbrine/"

// Runs one frame: dispatchFrame, updateButtons, updateVibration, presentHook, clearFrame,
// then advances frameTick. The real loop adds only event pumping and pacing around it.
void runFrame();
// Where the finished picture goes: the real display, or the headless runner's capture.
extern void (*presentHook)();

// "/.Quillbrine/" under home, or under "." when home is null or empty.
std::string buildSaveDirectory(const char* home);

// Milliseconds to sleep after a frame that started at frameStart, given a clock reading
// taken now and again just before sleeping. A frame of 25 ms or more gets no wait.
int frameWait(uint32_t frameStart, uint32_t now, uint32_t nowAgain);
