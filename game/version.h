// version.h: which Quillbrine this is, for --version, the packages and bug reports.
#pragma once

// "1.0.0", or "1.0.0+g1a2b3c4" when built from a git checkout ("-dirty" added when the
// checkout had changes). The number comes from project() in the top CMakeLists.txt.
const char* gameVersion();
