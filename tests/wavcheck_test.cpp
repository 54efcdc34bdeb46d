// wavcheck_test.cpp: damaged and odd sound files are refused before the mixer sees them
// (a table of crafted faults, truncation at every header byte, FIFOs and devices), sound files
// of every shape the mixer handles pass, and the real game starts within a bound with crafted
// and mutated files in place of its own, naming each file it ignored.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/wavcheck.h"

namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xffff);
  put16(b, at + 2, v >> 16);
}
void append(Bytes& b, const char* tag, uint32_t size, uint8_t fill = 0x40) {
  b.insert(b.end(), tag, tag + 4);
  b.resize(b.size() + 4);
  put32(b, b.size() - 4, size);
  b.insert(b.end(), size, fill);
}
void fixRiffSize(Bytes& b) { put32(b, 4, uint32_t(b.size() - 8)); }

// A WAV file: RIFF header, the chunks given in front of the format, fmt, data.
Bytes wav(uint32_t rate = 22050, uint32_t channels = 2, uint32_t bits = 16, uint32_t frames = 4800,
          const std::vector<std::pair<const char*, uint32_t>>& before = {}) {
  Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const auto& chunk : before) append(b, chunk.first, chunk.second);
  append(b, "fmt ", 16);
  const size_t f = b.size() - 16;
  put16(b, f, 1);
  put16(b, f + 2, channels);
  put32(b, f + 4, rate);
  put32(b, f + 8, rate * channels * bits / 8);
  put16(b, f + 12, channels * bits / 8);
  put16(b, f + 14, bits);
  append(b, "data", frames * channels * bits / 8);
  fixRiffSize(b);
  return b;
}

constexpr size_t FmtAt = 20;   // where the format fields start in a file with nothing before fmt
constexpr size_t DataAt = 36;  // where the data chunk's tag sits

std::string fault(const Bytes& b, WavUse use) { return wavFault(b.data(), b.size(), b.size(), use); }

struct Crafted {
  const char* name;
  Bytes bytes;
};

// Every fault the game was seen to crash or hang on, and their neighbours.
std::vector<Crafted> craftedFaults() {
  std::vector<Crafted> cases;
  auto with = [](const char* name, void (*change)(Bytes&)) {
    Bytes b = wav();
    change(b);
    return Crafted{name, b};
  };
  cases.push_back(with("fmt tag broken", [](Bytes& b) { b[12 + 2] = 'X'; }));
  cases.push_back(with("data length 0xffffffff", [](Bytes& b) { put32(b, DataAt + 4, 0xffffffff); }));
  cases.push_back(with("data length one past the end", [](Bytes& b) { put32(b, DataAt + 4, uint32_t(b.size() - DataAt - 7)); }));
  cases.push_back(with("data tag broken", [](Bytes& b) { b[DataAt + 1] = 'X'; }));
  cases.push_back(with("sample rate 0", [](Bytes& b) { put32(b, FmtAt + 4, 0); }));
  cases.push_back(with("sample rate 1", [](Bytes& b) { put32(b, FmtAt + 4, 1); }));
  cases.push_back(with("sample rate 7999", [](Bytes& b) { put32(b, FmtAt + 4, 7999); }));
  cases.push_back(with("sample rate 48001", [](Bytes& b) { put32(b, FmtAt + 4, 48001); }));
  cases.push_back(with("0 channels", [](Bytes& b) { put16(b, FmtAt + 2, 0); }));
  cases.push_back(with("3 channels", [](Bytes& b) { put16(b, FmtAt + 2, 3); }));
  cases.push_back(with("24-bit samples", [](Bytes& b) { put16(b, FmtAt + 14, 24); }));
  cases.push_back(with("0-bit samples", [](Bytes& b) { put16(b, FmtAt + 14, 0); }));
  cases.push_back(with("ADPCM", [](Bytes& b) { put16(b, FmtAt, 2); }));
  cases.push_back(with("float samples", [](Bytes& b) { put16(b, FmtAt, 3); }));
  cases.push_back(with("fmt chunk of 14 bytes", [](Bytes& b) { put32(b, 16, 14); }));
  cases.push_back(with("fmt length 0xffffffff", [](Bytes& b) { put32(b, 16, 0xffffffff); }));
  cases.push_back(with("empty data chunk", [](Bytes& b) { put32(b, DataAt + 4, 0); }));
  cases.push_back(with("data of less than one sample", [](Bytes& b) { put32(b, DataAt + 4, 3); }));
  cases.push_back(with("RIFF tag broken", [](Bytes& b) { b[0] = 'r'; }));
  cases.push_back(with("WAVE tag broken", [](Bytes& b) { b[9] = 'X'; }));
  cases.push_back(with("RIFF size past the end", [](Bytes& b) { put32(b, 4, uint32_t(b.size())); }));
  cases.push_back(with("RIFF size 0", [](Bytes& b) { put32(b, 4, 0); }));
  cases.push_back(with("all header bytes 0xff", [](Bytes& b) { std::fill(b.begin(), b.begin() + 44, 0xff); }));
  cases.push_back({"another chunk before fmt", wav(22050, 2, 16, 4800, {{"junk", 8}})});
  cases.push_back({"empty LIST before fmt", wav(22050, 2, 16, 4800, {{"LIST", 0}})});
  // The loaders skip no pad byte, so an odd chunk with one leaves them reading the wrong place.
  Bytes padded = wav(22050, 2, 16, 4800, {{"LIST", 5}});
  padded.insert(padded.begin() + 12 + 8 + 5, 0);
  fixRiffSize(padded);
  cases.push_back({"odd LIST chunk with a pad byte", padded});
  Bytes noData = wav();
  noData.resize(DataAt);
  fixRiffSize(noData);
  cases.push_back({"no data chunk", noData});
  Bytes emptyFile;
  cases.push_back({"empty file", emptyFile});
  cases.push_back({"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}});
  return cases;
}

TEST(WavCheck, CraftedFaultsAreRefusedAsEffectsAndAsMusic) {
  for (const Crafted& c : craftedFaults()) {
    EXPECT_NE(fault(c.bytes, WavEffect), "") << c.name;
    EXPECT_NE(fault(c.bytes, WavMusic), "") << c.name;
  }
  EXPECT_EQ(fault(craftedFaults()[4].bytes, WavEffect), "a sample rate of 0 Hz (8,000 to 48,000 are played)");
  EXPECT_EQ(fault(craftedFaults()[0].bytes, WavMusic), "a \"fmX \" chunk before its fmt chunk");
}

TEST(WavCheck, EveryTruncationIsRefused) {
  const Bytes whole = wav(22050, 1, 16, 10, {{"LIST", 6}});
  ASSERT_EQ(fault(whole, WavEffect), "");
  for (size_t length = 0; length < whole.size(); length++) {
    const Bytes cut(whole.begin(), whole.begin() + long(length));
    EXPECT_NE(fault(cut, WavEffect), "") << "cut at " << length;
    EXPECT_NE(fault(cut, WavMusic), "") << "cut at " << length;
    // Music is checked from its head only; the file's real length still counts.
    EXPECT_NE(wavFault(whole.data(), whole.size(), length, WavMusic), "") << "cut at " << length;
  }
}

TEST(WavCheck, FilesTheMixerHandlesArePlayed) {
  Bytes trailing = wav();
  append(trailing, "LIST", 30);
  fixRiffSize(trailing);
  Bytes between = wav();
  between.erase(between.begin() + DataAt, between.end());
  append(between, "junk", 7);  // after fmt the loaders skip any chunk, odd or not
  append(between, "data", 4800 * 4);
  fixRiffSize(between);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"22,050 Hz 16-bit stereo", wav()},
      {"8,000 Hz 8-bit mono", wav(8000, 1, 8)},
      {"48,000 Hz 16-bit mono", wav(48000, 1, 16)},
      {"fact and LIST before fmt", wav(22050, 2, 16, 4800, {{"fact", 4}, {"LIST", 26}})},
      {"a chunk after the data", trailing},
      {"an odd chunk between fmt and data", between},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fault(c.bytes, WavEffect), "") << c.name;
    EXPECT_EQ(fault(c.bytes, WavMusic), "") << c.name;
  }
}

TEST(WavCheck, LimitsFitTheHandheld) {
  // An effect is held in memory: at most 6 seconds; music streams.
  const Bytes seven = wav(8000, 1, 8, 7 * 8000);
  EXPECT_EQ(fault(seven, WavEffect), "longer than 6 seconds");
  EXPECT_EQ(fault(seven, WavMusic), "");
  EXPECT_EQ(fault(wav(8000, 1, 8, 6 * 8000), WavEffect), "");
  // A looping tune of a few samples would restart a thousand times in one mixer buffer.
  EXPECT_EQ(fault(wav(22050, 2, 16, 2204), WavMusic), "a tune shorter than a tenth of a second");
  EXPECT_EQ(fault(wav(22050, 2, 16, 2205), WavMusic), "");
  EXPECT_EQ(fault(wav(22050, 2, 16, 1), WavEffect), "");
  // The mixer reads everything in front of the data into memory.
  const Bytes bigHeader = wav(22050, 2, 16, 4800, {{"LIST", 70000}});
  EXPECT_EQ(fault(bigHeader, WavEffect), "");
  EXPECT_EQ(fault(bigHeader, WavMusic), "more than 64 KiB of chunks before the sound data");
}

std::string scratchFolder() {
  char pattern[] = "/tmp/qb-wav-XXXXXX";
  return mkdtemp(pattern);
}

void write(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              std::streamsize(bytes.size()));
}

Bytes read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(WavCheck, SpecialFilesAndLargeFilesAreNotRead) {
  const std::string dir = scratchFolder();
  ASSERT_EQ(mkfifo((dir + "/fifo.wav").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "/folder.wav").c_str(), 0700), 0);
  write(dir + "/big.wav", wav(22050, 1, 16, 13 * 22050));  // 573 KB
  write(dir + "/good.wav", wav());
  CheckedWav checked;
  for (WavUse use : {WavEffect, WavMusic}) {
    for (const char* name : {"/fifo.wav", "/folder.wav"}) {
      EXPECT_FALSE(openCheckedWav((dir + name).c_str(), use, checked));
      EXPECT_EQ(checked.problem, "not a regular file") << name;
    }
    EXPECT_FALSE(openCheckedWav("/dev/zero", use, checked));
    EXPECT_EQ(checked.problem, "not a regular file");
    EXPECT_FALSE(openCheckedWav((dir + "/missing.wav").c_str(), use, checked));
    EXPECT_EQ(checked.problem, "") << "a missing file is silent without a word";
  }
  EXPECT_FALSE(openCheckedWav((dir + "/big.wav").c_str(), WavEffect, checked));
  EXPECT_EQ(checked.problem, "larger than 512 KiB");
  ASSERT_TRUE(openCheckedWav((dir + "/big.wav").c_str(), WavMusic, checked));
  EXPECT_GE(checked.fd, 0);
  EXPECT_EQ(lseek(checked.fd, 0, SEEK_CUR), 0) << "music is handed on from its start";
  close(checked.fd);
  ASSERT_TRUE(openCheckedWav((dir + "/good.wav").c_str(), WavEffect, checked));
  EXPECT_EQ(checked.bytes, wav());
  EXPECT_EQ(checked.fd, -1);
  std::system(("rm -rf '" + dir + "'").c_str());
}

const char* const soundNames[] = {"beep",  "click", "shoot", "miss",  "hit",
                                  "whirl", "gameover", "money", "nextlevel", "talk1",
                                  "talk2", "talk3", "menu",  "ingame", "danger"};
constexpr int SoundCount = 15;
// A hang is killed at this bound. A start takes well under 2 s, a sanitizer build on a machine
// busy with other work up to about 15.
constexpr double StartBoundSeconds = 60;

struct StartResult {
  int status;
  double seconds;
  std::string messages;
};

// Starts the real game (the headless runner's first 40 frames, the sounds loaded in the
// second) in dir, which holds a data/ folder; killed if it runs past the bound.
StartResult startIn(const std::string& dir) {
  const std::string command = "cd '" + dir + "' && timeout -s KILL " +
                              std::to_string(int(StartBoundSeconds)) + " " + QB_HEADLESS +
                              " --frames 40 --home '" + dir + "/home' >/dev/null 2>'" + dir +
                              "/err.txt'";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const Bytes err = read(dir + "/err.txt");
  return {status, took.count(), std::string(err.begin(), err.end())};
}

// Puts sounds[i] under the game's i-th sound name (effects first, then music).
std::string folderWith(const std::vector<Bytes>& sounds) {
  const std::string dir = scratchFolder();
  mkdir((dir + "/data").c_str(), 0700);
  for (int i = 0; i < SoundCount; i++)
    write(dir + "/data/" + soundNames[i] + ".wav", sounds[size_t(i)]);
  return dir;
}

std::vector<Bytes> realSounds() {
  std::vector<Bytes> sounds;
  for (const char* name : soundNames) sounds.push_back(read(std::string("./data/") + name + ".wav"));
  return sounds;
}

// Every message names the file ignored; each bad file has one.
void expectStartedAndNamed(const StartResult& result, const std::vector<bool>& bad,
                           const std::string& what) {
  EXPECT_EQ(result.status, 0) << what << ":\n" << result.messages;
  EXPECT_LT(result.seconds, StartBoundSeconds) << what;
  for (int i = 0; i < SoundCount; i++) {
    const std::string line = std::string("quillbrine: ./data/") + soundNames[i] + ".wav ignored: ";
    EXPECT_EQ(result.messages.find(line) != std::string::npos, bool(bad[size_t(i)]))
        << what << ", " << soundNames[i] << ":\n" << result.messages;
  }
}

TEST(WavCheck, GameStartsWithCraftedFaultsAsEffectsAndAsMusic) {
  const std::vector<Bytes> real = realSounds();
  ASSERT_FALSE(real[0].empty()) << "the build's data/ folder is missing";
  const std::vector<Crafted> faults = craftedFaults();
  // Each fault goes under an effect's name and under a track's, fifteen files a start.
  const size_t n = faults.size();
  for (size_t round = 0; round * 3 < n; round++) {
    std::vector<Bytes> sounds = real;
    for (size_t i = 0; i < SoundCount; i++)
      sounds[i] = faults[i < 12 ? (round * 12 + i) % n : (round * 3 + i - 12) % n].bytes;
    const std::string dir = folderWith(sounds);
    expectStartedAndNamed(startIn(dir), std::vector<bool>(SoundCount, true),
                          "round " + std::to_string(round));
    std::system(("rm -rf '" + dir + "'").c_str());
  }
}

TEST(WavCheck, GameStartsWithFifosAndDevicesForSounds) {
  std::vector<Bytes> sounds = realSounds();
  const std::string dir = folderWith(sounds);
  unlink((dir + "/data/beep.wav").c_str());
  unlink((dir + "/data/menu.wav").c_str());
  unlink((dir + "/data/hit.wav").c_str());
  unlink((dir + "/data/danger.wav").c_str());
  ASSERT_EQ(mkfifo((dir + "/data/beep.wav").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "/data/menu.wav").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir + "/data/hit.wav").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir + "/data/danger.wav").c_str()), 0);
  std::vector<bool> bad(SoundCount, false);
  bad[0] = bad[4] = bad[12] = bad[14] = true;
  expectStartedAndNamed(startIn(dir), bad, "FIFOs and /dev/zero");
  std::system(("rm -rf '" + dir + "'").c_str());
}

// One changed header byte, a header field set to an extreme, or a cut: over the real files,
// each mutated file under an effect's name and under a track's.
TEST(WavCheck, GameStartsWithMutatedRealFiles) {
  const std::vector<Bytes> real = realSounds();
  ASSERT_FALSE(real[0].empty()) << "the build's data/ folder is missing";
  std::mt19937 random(2027);
  for (int round = 0; round < 5; round++) {
    std::vector<Bytes> sounds;
    for (int i = 0; i < SoundCount; i++) {
      Bytes b = real[random() % SoundCount];
      switch (random() % 4) {
        case 0: b[random() % 48] = uint8_t(random()); break;
        case 1: put32(b, 4 * (random() % 11), (random() % 2) ? 0xffffffffu : uint32_t(random() % 4)); break;
        case 2: b.resize(random() % 64); break;
        default: b.resize(random() % b.size()); break;
      }
      sounds.push_back(b);
    }
    const std::string dir = folderWith(sounds);
    const StartResult result = startIn(dir);
    EXPECT_EQ(result.status, 0) << "round " << round << ":\n" << result.messages;
    EXPECT_LT(result.seconds, StartBoundSeconds) << "round " << round;
    std::system(("rm -rf '" + dir + "'").c_str());
  }
}

}  // namespace
