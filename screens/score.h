// score.h: the score file in the save directory, and the end of a game when the ship is lost.
#pragma once

// highScore from the file; a missing file is created holding "0".
void readScoreFile();
// Replaces the file safely with value (a linked file at its target, the link kept) unless it
// already holds as much: the best on disk never drops, whichever copy of the game saves. A
// file this process may not write is left as it is. Failures are silent. When another copy of
// the game holds the score folder's lock the save is kept pending (never written without the
// lock where locks exist) and tried again by retryScoreSave.
void writeScoreFile(int value);
// Run by every frame: a pending save tries the lock once more, without waiting.
void retryScoreSave();
// At quit: a pending save waits up to waitMs for the lock; when it still cannot be had, one
// line on stderr says the best was not saved, and false comes back.
bool finishScoreSave(int waitMs);
// Sea play hands over here once the player's ship has sunk.
void loseShip();
// Games lost since power-on; the recorder watches it to know where a game ended.
extern int shipsLost;
