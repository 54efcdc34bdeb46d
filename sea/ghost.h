// ghost.h: the ghost ship raced in a daily voyage: its track followed a frame at a time from
// each game's start and drawn over the presented picture, never into the frame buffer, so the
// game plays and hashes the same with or without it. Called by the programs' present hooks.
#pragma once
#include <cstdint>
#include <string>

#include "game/track.h"

// Races the given track (already checked as the day's and these rules'); name says whose it is
// ("Ann's ghost", "your best") and finalGold its gold at the end (-1: not known). Replaces any
// ghost before.
void raceGhost(Track track, const std::string& name, int finalGold);
// Whose ghost a file holds, as far as its name tells: the name without folder or extension.
std::string ghostNameOf(const std::string& path);
// Back to no ghost.
void dropGhost();
bool ghostRaced();

// Once per frame, after the frame's dispatcher and before its picture is presented: moves the
// ghost on a frame (from each game's first frame) and works out where the picture shows it.
void followGhost();
// Draws the ghost, as followGhost left it, over a 16-bit window of width x height pixels
// (pitch bytes a row) that shows the 160 x 120 picture stretched over it.
void drawGhostOver(uint8_t* pixels, int pitch, int width, int height);

// The line for the window's title: whose ghost, its gold, and at game over how far ahead or
// behind the player ended; "" with no ghost.
std::string ghostTitle();
