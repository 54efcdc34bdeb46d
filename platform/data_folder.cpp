// data_folder.cpp: finds each sound file: the working folder's data/ first (the build folder,
// the handheld's own folder, the page), then beside the program, then where an install puts
// them; each file on its own, so a stray file in ./data/ hides no other sound.
#include "platform/data_folder.h"

#include <unistd.h>

#include <cstdio>

// The folder part of a path, without its last '/': "/usr/bin/quillbrine" gives "/usr/bin".
static std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

static std::string joined(const std::string& folder, const std::string& rest) {
  return folder == "/" ? "/" + rest : folder + "/" + rest;
}

std::vector<std::string> searchDataFolders(const std::string& workDir,
                                           const std::string& programPath,
                                           const std::vector<std::string>& names,
                                           std::vector<std::string>* lookedIn) {
  std::vector<std::string> folders = {workDir == "." ? "./data/" : joined(workDir, "data/")};
  if (!programPath.empty()) {
    // The program's path is already free of links, so its parent is the real one.
    const std::string programFolder = parentOf(programPath);
    folders.push_back(joined(programFolder, "data/"));
    folders.push_back(joined(parentOf(programFolder), "share/quillbrine/data/"));
  }
  if (lookedIn) *lookedIn = folders;
  std::vector<std::string> paths(names.size());
  for (size_t i = 0; i < names.size(); i++)
    for (const std::string& folder : folders)
      if (access((folder + names[i]).c_str(), R_OK) == 0) {
        paths[i] = folder + names[i];
        break;
      }
  return paths;
}

std::vector<std::string> findSoundFiles(const std::vector<std::string>& names) {
  char program[4096];
  ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  std::string programPath = length > 0 ? std::string(program, size_t(length)) : std::string();
  std::vector<std::string> lookedIn;
  const std::vector<std::string> paths = searchDataFolders(".", programPath, names, &lookedIn);
  std::string missing, folders;
  size_t missingCount = 0;
  for (size_t i = 0; i < names.size(); i++)
    if (paths[i].empty()) {
      missing += (missing.empty() ? "" : ", ") + names[i];
      missingCount++;
    }
  for (const std::string& tried : lookedIn) folders += (folders.empty() ? "" : ", ") + tried;
  if (missingCount == names.size())
    std::fprintf(stderr, "quillbrine: no sounds found in %s; playing without sound\n",
                 folders.c_str());
  else if (missingCount > 0)
    std::fprintf(stderr, "quillbrine: %s not found in %s; %s silent\n", missing.c_str(),
                 folders.c_str(), missingCount == 1 ? "that sound stays" : "those sounds stay");
  return paths;
}
