// frame.h: one whole frame of the game (dispatcher, buttons, vibration, presentation, clear,
// tick). It sits above the screens it runs; the machine's loops call it.
#pragma once

// Runs one frame: recordFrameStart, dispatchFrame, updateButtons, updateVibration,
// presentHook, recordFrameEnd, retryScoreSave (a new best still pending tries once more,
// without waiting), clearFrame, then advances frameTick. The real loop adds only event
// pumping and pacing around it.
void runFrame();
// Called once at quit, after the last frame: a new best still waiting for the score folder's
// lock (another copy of the game saving on a slow card) waits a few seconds for it, then is
// kept beside the score file for the next start; one line says so. False when the best could
// not be saved anywhere.
bool endFrames();
// Where the finished picture goes: the real display, or the headless runner's capture.
extern void (*presentHook)();
