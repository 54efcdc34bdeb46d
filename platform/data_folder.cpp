// data_folder.cpp: finds the folder of sound files: the working folder's data/ first (the build
// folder, the handheld's own folder, the page), then beside the program, then where an
// install puts them.
#include "platform/data_folder.h"

#include <unistd.h>

#include <cstdio>

static bool holdsAny(const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (access((folder + name).c_str(), R_OK) == 0) return true;
  return false;
}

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

std::string searchDataFolders(const std::string& workDir, const std::string& programPath,
                              const std::vector<std::string>& names,
                              std::vector<std::string>* lookedIn) {
  std::vector<std::string> folders = {workDir == "." ? "./data/" : joined(workDir, "data/")};
  if (!programPath.empty()) {
    // The program's path is already free of links, so its parent is the real one.
    const std::string programFolder = parentOf(programPath);
    folders.push_back(joined(programFolder, "data/"));
    folders.push_back(joined(parentOf(programFolder), "share/quillbrine/data/"));
  }
  if (lookedIn) lookedIn->clear();
  for (const std::string& folder : folders) {
    if (lookedIn) lookedIn->push_back(folder);
    if (holdsAny(folder, names)) return folder;
  }
  return "";
}

std::string findDataFolder(const std::vector<std::string>& names) {
  char program[4096];
  ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  std::string programPath = length > 0 ? std::string(program, size_t(length)) : std::string();
  std::vector<std::string> lookedIn;
  std::string folder = searchDataFolders(".", programPath, names, &lookedIn);
  if (!folder.empty()) return folder;
  std::string list;
  for (const std::string& tried : lookedIn) list += (list.empty() ? "" : ", ") + tried;
  std::fprintf(stderr, "quillbrine: no sounds found in %s; playing without sound\n",
               list.c_str());
  return "./data/";
}
