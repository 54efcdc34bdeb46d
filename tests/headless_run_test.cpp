// headless_run_test.cpp: the headless runner played from a button script: through the menus
// into a game, sailing, both broadsides, the sea chart opened and closed; checked on the
// pictures it dumps. Its limits: absurd counts refused with one line, a --home made or refused,
// and a replay's scratch folder and GIF removed however the run ends.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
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

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(HeadlessRun, AbsurdCountsAreRefusedWithOneLine) {
  char dir[] = "/tmp/qb-run-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = dir;
  for (const char* arguments :
       {"--frames 99999999999999", "--frames 3456001", "--frames 99999999999999999999999",
        "--seed 4294967296", "--scale 9", "--full-sea-from 2147483648"}) {
    SCOPED_TRACE(arguments);
    const int status = std::system((std::string(QB_HEADLESS) + " " + arguments + " 2> " + base +
                                    "/err.txt > /dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string said = slurp(base + "/err.txt");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("more than the runner takes"), std::string::npos) << said;
  }
  std::system(("rm -rf " + base).c_str());
}

// --home of a folder that is not there is made as mkdir -p makes it, so the run saves there;
// one that cannot be made is refused before anything runs.
TEST(HeadlessRun, AHomeThatIsNotThereIsMadeOrRefused) {
  char dir[] = "/tmp/qb-run-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = dir;
  std::ofstream(base + "/file") << "in the way";
  const struct {
    const char* home;
    int status;
    const char* said;
  } cases[] = {
      {"/new/deeper/home", 0, ""},
      {"/new//other/", 0, ""},
      {"/file/home", 2, "--home " },
      {"/file", 2, "cannot make the folder: Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home);
    const std::string home = base + c.home;
    const int status = std::system((std::string(QB_HEADLESS) + " --frames 3 --present no --home " +
                                    home + " 2> " + base + "/err.txt > /dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    const std::string said = slurp(base + "/err.txt");
    if (c.status == 0) {
      EXPECT_EQ(said, "");
      EXPECT_EQ(slurp(home + "/.Quillbrine/score"), "0");
    } else {
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
  }
  std::system(("rm -rf " + base).c_str());
}

// Every folder and file under dir, for the failure message; empty when dir is empty.
std::string contents(const std::string& dir) {
  std::string list;
  DIR* d = opendir(dir.c_str());
  if (!d) return "<no folder>";
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") list += e->d_name + std::string(" ");
  closedir(d);
  return list;
}

// The runner's child process, once it has one (the replay runs there).
pid_t childOf(pid_t runner) {
  std::ifstream in("/proc/" + std::to_string(runner) + "/task/" + std::to_string(runner) +
                   "/children");
  pid_t child = 0;
  in >> child;
  return child;
}

bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string number, name, state;
  return stat >> number >> name >> state && state != "Z";
}

// However a replay's run ends, its scratch folder goes and the status says how it ended; a
// child killed by a limit's signal is told from a crash under --json (3); the child never
// outlives the runner; a GIF being written when a signal stops the run is removed.
#if defined(__SANITIZE_ADDRESS__)
constexpr int CrashStatus = 128 + SIGABRT;  // the sanitizer catches the crash and aborts
#else
constexpr int CrashStatus = 128 + SIGSEGV;
#endif

TEST(HeadlessRun, AReplaysScratchFolderGoesHoweverTheRunEnds) {
  char dir[] = "/tmp/qb-run-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string tmp = dir;
  const std::string replay = std::string(QB_REPLAYS) + "/three-islands.qbr";
  const std::string gif = tmp + "-stopped.gif";
  enum Ending { Finished, Stopped, ChildKilled, RunnerKilled };
  const struct {
    Ending ending;
    int signal;          // sent to the runner, or to its child
    const char* extra;   // more arguments
    int status;          // exit status, 128 + the signal's number for a signal; -1: killed
    bool folderLeft;     // only a SIGKILL of the runner leaves it, in the caller's TMPDIR
  } cases[] = {
      {Finished, 0, "", 0, false},
      {Stopped, SIGTERM, "", 128 + SIGTERM, false},
      {Stopped, SIGQUIT, "", 128 + SIGQUIT, false},
      {Stopped, SIGINT, " --gif GIF", 128 + SIGINT, false},
      {Stopped, SIGTERM, " --gif GIF", 128 + SIGTERM, false},
      {ChildKilled, SIGKILL, "", 128 + SIGKILL, false},  // as a crash or an abort would end it
      {ChildKilled, SIGSEGV, " --verify --json", CrashStatus, false},
      {ChildKilled, SIGXCPU, "", 128 + SIGXCPU, false},
      {ChildKilled, SIGXCPU, " --verify --json", 3, false},  // its CPU time's limit
      {ChildKilled, SIGKILL, " --verify --json", 3, false},  // the hard limit's kill
      {RunnerKilled, SIGKILL, "", -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ending) + " " + strsignal(c.signal) + c.extra);
#ifndef QB_GIF
    if (std::strstr(c.extra, "GIF")) continue;  // a runner without giflib refuses --gif
#endif
    std::string extra = c.extra;
    if (extra.find("GIF") != std::string::npos) extra.replace(extra.find("GIF"), 3, gif);
    pid_t runner = fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
      setenv("TMPDIR", tmp.c_str(), 1);
      const rlimit noCore = {0, 0};  // a child killed by SIGQUIT or SIGSEGV leaves no core
      setrlimit(RLIMIT_CORE, &noCore);
      const std::string command = std::string("exec ") + QB_HEADLESS + " --replay " + replay +
                                  " --present yes" + extra + " > /dev/null 2>&1";
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    pid_t child = 0;
    if (c.ending != Finished) {
      // As soon as the scratch home is there (and the GIF, when one is written).
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while ((contents(tmp).empty() || (!extra.empty() && extra.find(".gif") != std::string::npos &&
                                        access(gif.c_str(), F_OK) != 0)) &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_FALSE(contents(tmp).empty()) << "no scratch folder was made";
      while ((child = childOf(runner)) <= 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_GT(child, 0);
      // A stopped child would never end by itself: only its runner's end can end it. It is
      // stopped once it plays (its save folder is made), past its first steps.
      if (c.ending == RunnerKilled) {
        std::string scratch = contents(tmp);
        scratch = tmp + "/" + scratch.substr(0, scratch.find(' '));
        while (contents(scratch).empty() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(child, SIGSTOP);
      }
      kill(c.ending == ChildKilled ? child : runner, c.signal);
    }
    int status = 0;
    ASSERT_EQ(waitpid(runner, &status, 0), runner);
    if (c.status < 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
    if (child > 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (running(child) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_FALSE(running(child)) << "the replay's child outlived the runner";
      if (running(child)) kill(child, SIGKILL);
    }
    EXPECT_EQ(contents(tmp).empty(), !c.folderLeft) << contents(tmp);
    EXPECT_NE(access(gif.c_str(), F_OK), 0) << "a stopped GIF was left";
    std::system(("rm -rf '" + tmp + "'/* '" + gif + "'").c_str());
  }
  std::system(("rm -rf " + tmp).c_str());
}

}  // namespace
