// state.h: what every part of the game reads and the frame step keeps: the animation
// counter and the save directory. Holds no machine and no screen.
#pragma once
#include <string>

extern int frameTick;               // 0..119, advanced by runFrame after each presentation
extern std::string saveDirectory;   // home followed by "/.Quillbrine/"

// "/.Quillbrine/" under home, or under "." when home is null or empty.
std::string buildSaveDirectory(const char* home);
