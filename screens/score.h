// score.h: the score file in the save directory, and the end of a game when the ship is lost.
#pragma once

// highScore from the file; a missing file is created holding "0".
void readScoreFile();
// Replaces the file safely with value (a linked file at its target, the link kept) unless it
// already holds as much: the best on disk never drops, whichever copy of the game saves. A
// file this process may not write is left as it is. Failures are silent.
void writeScoreFile(int value);
// Sea play hands over here once the player's ship has sunk.
void loseShip();
// Games lost since power-on; the recorder watches it to know where a game ended.
extern int shipsLost;
