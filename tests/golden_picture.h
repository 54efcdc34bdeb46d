// golden_picture.h: compares the frame buffer with a picture kept as text under
// tests/golden/, one character per pixel (basePalette 0-9a-f, shadePalette g-v), so a
// changed picture shows as a readable diff.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "gfx/framebuffer.h"

// The folder comes from this header's own path as the compiler was given it, not from the working
// directory, so an update rewrites the golden files beside the tests.
inline std::string goldenDirectory() {
  std::string file = __FILE__;
  return file.substr(0, file.find_last_of('/')) + "/golden/";
}

inline std::string frameAsText() {
  static const char names[] = "0123456789abcdefghijklmnopqrstuv";
  std::string text;
  for (int y = 0; y < ScreenHeight; y++) {
    for (int x = 0; x < ScreenWidth; x++) {
      uint16_t p = frameBuffer[y * ScreenWidth + x];
      char c = '?';
      // The search ends at the first match, so a colour in both palettes gets its basePalette
      // character and one in neither stays '?'. Index 17 reads shadePalette[1] and is written as
      // 'h'.
      for (int i = 0; i < 32 && c == '?'; i++)
        if (uint16_t(i < 16 ? basePalette[i] : shadePalette[i - 16]) == p) c = names[i];
      text += c;
    }
    text += '\n';
  }
  return text;
}

inline void writeFramePpm(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // Without a file the picture is skipped quietly; expectGoldenFrame still reports the mismatch.
  if (!f) return;
  std::fprintf(f, "P6 %d %d 255\n", ScreenWidth, ScreenHeight);
  for (uint16_t p : frameBuffer) {
    const Rgb8 c = rgbOf565(p);
    std::fputc(c.r, f);
    std::fputc(c.g, f);
    std::fputc(c.b, f);
  }
  std::fclose(f);
}

// Set QB_UPDATE_GOLDEN=1 to write the current picture as the new golden one.
inline void expectGoldenFrame(const std::string& name) {
  std::string goldenPath = goldenDirectory() + name + ".txt";
  std::string actual = frameAsText();
  // Only the variable's presence counts, so even 0 turns updating on. The return skips the
  // comparison, so such a run cannot fail on a changed picture.
  if (std::getenv("QB_UPDATE_GOLDEN")) {
    std::ofstream(goldenPath) << actual;
    return;
  }
  // A missing golden file leaves the expected text empty, which never equals a frame, so a new
  // picture fails until it is recorded.
  std::ifstream in(goldenPath);
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return;
  std::string actualPath = name + ".actual.txt";
  std::ofstream(actualPath) << actual;
  writeFramePpm(name + ".actual.ppm");
  ADD_FAILURE() << "the picture " << name << " differs from " << goldenPath
                << ".\nThe new picture is in the test's working directory as " << actualPath
                << " and " << name << ".actual.ppm; see what changed with\n  diff " << goldenPath
                << " " << actualPath << "\nor look at the .ppm (e.g. convert it to PNG). If the "
                << "change is meant (new art, say), run the test again with QB_UPDATE_GOLDEN=1 "
                << "and commit the golden file.";
}
