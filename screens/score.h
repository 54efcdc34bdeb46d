// score.h: the score file in the save directory, and the end of a game when the ship is lost.
#pragma once

// highScore from the file and the bests kept beside it; a missing file is created holding "0".
void readScoreFile();
// Replaces the file safely with value (a linked file at its target, the link kept) unless it
// already holds as much: the best on disk never drops, whichever copy of the game saves. A
// file this process may not write is left as it is. When another copy of the game holds the
// score folder's lock (or the folder cannot be read to lock it), or the write fails (a full
// card, an I/O error: said once on stderr), the save is kept pending and tried again by
// retryScoreSave.
void writeScoreFile(int value);
// Run by every frame: a pending save tries once more, without waiting (after a failed write,
// once a second).
void retryScoreSave();
// At quit: a pending save waits up to waitMs for a busy lock. When the lock still cannot be
// had the best is kept in a file of its own beside the score file, which the next start takes
// in; one line on stderr says so. False when the best could not be kept anywhere.
bool finishScoreSave(int waitMs);
// Sea play hands over here once the player's ship has sunk.
void loseShip();
// Games lost since power-on; the recorder watches it to know where a game ended.
extern int shipsLost;
