// sounds.h: one maker for each of the fifteen sounds the game loads from ./data/; main.cpp
// writes them out. Each maker seeds its own noise, so no sound depends on another.
#pragma once
#include "synth.h"

// Effects (effects.cpp), in the order of the game's sound bank.
Sound makeBeep();
Sound makeClick();
Sound makeShoot();
Sound makeMiss();
Sound makeHit();
Sound makeWhirl();
Sound makeGameOver();
Sound makeMoney();
Sound makeNextLevel();
Sound makeTalk1();
Sound makeTalk2();
Sound makeTalk3();

// Music (music.cpp): seamless loops, the last bar running straight into the first.
Sound makeMenuMusic();
Sound makeInGameMusic();
Sound makeDangerMusic();
