// data_folder.h: where the sounds are read from, so the game has them wherever it is started.
// Asked once by openAudio.
#pragma once

#include <string>
#include <vector>

// The path of each named sound file, in the order of names: each is taken from the first of
// ./data/, data/ beside the program (/proc/self/exe) and ../share/quillbrine/data/ from the
// program that holds it, so a ./data/ holding some of the files overrides only those. A name
// found nowhere gives an empty path (that sound stays silent), and one line on stderr names the
// missing files and the folders tried.
std::vector<std::string> findSoundFiles(const std::vector<std::string>& names);

// The search itself, from a given working folder and program path, for tests. `lookedIn` gets
// the folders tried, in order.
std::vector<std::string> searchDataFolders(const std::string& workDir,
                                           const std::string& programPath,
                                           const std::vector<std::string>& names,
                                           std::vector<std::string>* lookedIn);
