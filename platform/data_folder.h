// data_folder.h: where the sounds are read from, so the game has them wherever it is started.
// Asked once by openAudio.
#pragma once

#include <string>
#include <vector>

// The first of ./data/, data/ beside the program (/proc/self/exe) and
// ../share/quillbrine/data/ from the program that holds any of the named files, ending in '/'.
// When none does, one line on stderr names the folders tried and "./data/" comes back, so
// every sound loads as nothing and the game plays on silently.
std::string findDataFolder(const std::vector<std::string>& names);

// The search itself, from a given working folder and program path, for tests. `lookedIn` gets
// the folders tried, in order.
std::string searchDataFolders(const std::string& workDir, const std::string& programPath,
                              const std::vector<std::string>& names,
                              std::vector<std::string>* lookedIn);
