// state.cpp: the animation counter and the save directory that the whole game shares.
#include "game/state.h"

int frameTick = 0;
std::string saveDirectory = "/.Quillbrine/";

std::string buildSaveDirectory(const char* home) {
  std::string dir = (home && *home) ? home : ".";
  return dir + "/.Quillbrine/";
}
