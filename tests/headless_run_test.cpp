// headless_run_test.cpp: the headless runner played from a button script: through the menus
// into a game, sailing, both broadsides, the sea chart opened and closed; checked on the
// pictures it dumps.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/art.h"
#include "gfx/framebuffer.h"

namespace {

struct Picture {
  std::vector<uint16_t> pixels;  // RGB565 again, to compare with the palette
  uint16_t at(int x, int y) const { return pixels[size_t(y) * 160 + size_t(x)]; }
};

uint32_t read32(const std::vector<uint8_t>& b, size_t p) {
  return uint32_t(b[p]) << 24 | uint32_t(b[p + 1]) << 16 | uint32_t(b[p + 2]) << 8 | b[p + 3];
}

// Reads the runner's own dumps: 160 x 120, 8-bit RGB, filter 0 on every row.
bool readDump(const std::string& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 8) return false;
  std::vector<uint8_t> packed;
  for (size_t p = 8; p + 8 <= file.size();) {
    uint32_t length = read32(file, p);
    std::string kind(file.begin() + long(p) + 4, file.begin() + long(p) + 8);
    if (kind == "IDAT") packed.insert(packed.end(), file.begin() + long(p) + 8, file.begin() + long(p) + 8 + length);
    p += 12 + length;
  }
  std::vector<uint8_t> raw(120 * (1 + 160 * 3));
  uLongf size = uLongf(raw.size());
  if (uncompress(raw.data(), &size, packed.data(), uLong(packed.size())) != Z_OK) return false;
  picture.pixels.assign(160 * 120, 0);
  for (int y = 0; y < 120; y++) {
    const uint8_t* row = &raw[size_t(y) * (1 + 160 * 3) + 1];
    for (int x = 0; x < 160; x++) {
      int r = row[3 * x] >> 3, g = row[3 * x + 1] >> 2, b = row[3 * x + 2] >> 3;
      picture.pixels[size_t(y) * 160 + size_t(x)] = uint16_t(r << 11 | g << 5 | b);
    }
  }
  return true;
}

// Cannonball icons along the bottom row of the heads-up display, 9 pixels apart: a slot
// counts when every opaque pixel of one of the icon's frames is there.
int cannonballIcons(const Picture& p) {
  fillPalettes();
  int count = 0;
  for (int k = 0; k < 12; k++) {
    bool found = false;
    for (int f = 0; f < 8 && !found; f++) {
      bool all = true;
      for (int i = 0; i < 32 && all; i++) {
        int c = i % 8, row = 2 * (i / 8);
        uint8_t byte = cannonballIcon[f][i];
        int upper = byte >> 4, lower = byte & 15;
        if (upper != 2) all = p.at(9 * k + c, 111 + row) == paletteColour(upper);
        if (all && lower != 2) all = p.at(9 * k + c, 112 + row) == paletteColour(lower);
      }
      found = all;
    }
    count += found;
  }
  return count;
}

bool chartShown(const Picture& p) {
  // Every pixel of the chart's map is one of the chart colours (or a blinking marker).
  const uint16_t allowed[] = {0xD3E5, 0x4A49, 0x6E19, 0xDEAB, 0x3324, 0xDF7A, 0xD229};
  for (int y = 32; y <= 86; y++)
    for (int x = 52; x <= 106; x++) {
      bool ok = false;
      for (uint16_t c : allowed) ok |= p.at(x, y) == c;
      if (!ok) return false;
    }
  return true;
}

TEST(HeadlessRun, StartsAGameSailsFiresBothBroadsidesAndUsesTheChart) {
  char dir[] = "/tmp/qb-run-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string base = dir;
  std::string home = base + "/home";
  std::string out = base + "/out";
  ASSERT_EQ(std::system(("mkdir -p " + home + "/.Quillbrine " + out).c_str()), 0);
  // A best score on disk sends Play straight to the high-score card.
  std::ofstream(home + "/.Quillbrine/score") << "100\n";
  std::ofstream(base + "/input.txt") << "# credits, Play, high-score card\n"
                                        "5-6 A\n15-16 A\n25-26 A\n40-41 A\n50-51 A\n"
                                        "# page through the greeting\n"
                                        "150-151 A\n200-201 A\n250-251 A\n"
                                        "320-500 Right\n500-600 Down Right\n"
                                        "610-611 A\n"
                                        "640-641 B\n"
                                        "700-701 Start\n760-761 Start\n";
  std::string command = std::string(QB_HEADLESS) + " --seed 5 --frames 800 --input " + base +
                        "/input.txt --dump-at 305,450,600,650,720,790 --out " + out +
                        " --home " + home + " > " + base + "/log.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);

  Picture start, sailed, beforeShots, afterShots, chart, closed;
  ASSERT_TRUE(readDump(out + "/frame-000305.png", start));
  ASSERT_TRUE(readDump(out + "/frame-000450.png", sailed));
  ASSERT_TRUE(readDump(out + "/frame-000600.png", beforeShots));
  ASSERT_TRUE(readDump(out + "/frame-000650.png", afterShots));
  ASSERT_TRUE(readDump(out + "/frame-000720.png", chart));
  ASSERT_TRUE(readDump(out + "/frame-000790.png", closed));

  EXPECT_NE(start.pixels, sailed.pixels) << "the view follows the ship";
  EXPECT_EQ(cannonballIcons(start), 6);
  EXPECT_EQ(cannonballIcons(beforeShots), 6);
  EXPECT_EQ(cannonballIcons(afterShots), 4) << "A and B each fired one cannonball";
  EXPECT_FALSE(chartShown(beforeShots));
  EXPECT_TRUE(chartShown(chart));
  EXPECT_FALSE(chartShown(closed));
  std::system(("rm -rf " + base).c_str());
}

TEST(HeadlessRun, ABadInputLineStopsTheRunnerNamingTheLine) {
  char dir[] = "/tmp/qb-run-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string base = dir;
  std::ofstream(base + "/input.txt") << "# fine\n10-12 A\n\n20-19 B\n";
  std::string command = std::string(QB_HEADLESS) + " --frames 5 --input " + base +
                        "/input.txt 2> " + base + "/err.txt";
  EXPECT_NE(std::system(command.c_str()), 0);
  std::ifstream err(base + "/err.txt");
  std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(message.find("line 4"), std::string::npos) << message;
  std::ofstream(base + "/input.txt") << "1-2 Jump\n";
  EXPECT_NE(std::system(command.c_str()), 0);
  std::system(("rm -rf " + base).c_str());
}

}  // namespace
