// storage.h: tells the machine that the game has finished writing save files this frame.
// Called by the recorder after the replays of a game over or of F9 are written.
#pragma once

// The desktop and the handheld have already flushed each file and its folder, so nothing is
// left to do there (and no system-wide flush is made); the page starts copying its home into
// the browser's storage.
void keepSavedFiles();
