// frame.h: one whole frame of the game (dispatcher, buttons, vibration, presentation, clear,
// tick). It sits above the screens it runs; the machine's loops call it.
#pragma once

// Runs one frame: dispatchFrame, updateButtons, updateVibration, presentHook, clearFrame,
// then advances frameTick; the recorder looks on before the dispatcher and before the clear. The real loop adds only event pumping and pacing around it.
void runFrame();
// Where the finished picture goes: the real display, or the headless runner's capture.
extern void (*presentHook)();
