// test_files.h: whole files read and written as bytes, and scratch folders in /tmp, for the
// tests that handle replay files.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A new folder /tmp/qb-TAG-XXXXXX; the test removes it.
inline std::string scratch(const char* tag) {
  std::string pattern = std::string("/tmp/qb-") + tag + "-XXXXXX";
  return mkdtemp(&pattern[0]);
}
