// score_test.cpp: reading and writing the score file (including an interrupted write, an
// unwritable place, a read-only file, linked files, FIFOs, a folder that cannot be written,
// copies of the game saving at once and killed mid-save) and the two ways a lost ship ends a game.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/state.h"
#include "platform/audio.h"
#include "platform/random.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/score.h"
#include "screens/script.h"
#include "sea/ports.h"
#include "sea/ships.h"
#include "world/level.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<int> sounds;
std::vector<std::string> steps;  // halts and sounds with the score file's content at that moment
std::string watchedFile;
int halts = 0;
int recordChunk(int effect) {
  sounds.push_back(effect);
  steps.push_back("sound " + std::to_string(effect) + " file " + slurp(watchedFile));
  return 0;
}
int noTrack(int) { return 0; }
void countHalt() {
  halts++;
  steps.push_back("halt");
}

// A level with one ship, so a test can see whether the loss cleared it.
void oneShipAtSea() {
  clearLevel();
  ships.push_back(std::make_unique<Ship>());
  playerShip = ships[0].get();
}

void put(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

std::string linkText(const std::string& path) {
  char text[4096];
  ssize_t length = readlink(path.c_str(), text, sizeof text);
  return length < 0 ? "<not a link>" : std::string(text, size_t(length));
}

int modeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

constexpr int ExitCannotDrop = 77;
constexpr uid_t Nobody = 65534;

class ScoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qb-score-XXXXXX";
    home = mkdtemp(pattern);
    saveDirectory = home + "/.Quillbrine/";
    scoreFile = saveDirectory + "score";
    watchedFile = scoreFile;
    mixerPort = {recordChunk, noTrack, countHalt};
    sounds.clear();
    steps.clear();
    halts = 0;
    sfxEnabled = 1;
    highScore = 0;
    gold = 0;
  }
  void TearDown() override {
    clearLevel();
    setRandomSource(nullptr);
    std::system(("rm -rf '" + home + "'").c_str());
    GameState = Startup;
    seaOverlay = None;
  }
  std::string home, scoreFile;

  // Runs check in a child process as an ordinary user: root drops to nobody first (root may
  // write any file, so a read-only score file means nothing to it). The child's failures are
  // printed there and come back through its exit status.
  void asOrdinaryUser(const std::function<void()>& check) {
    bool root = geteuid() == 0;
    if (root && chown(home.c_str(), Nobody, Nobody) != 0)
      GTEST_SKIP() << "cannot hand the test directory to nobody (uid 65534)";
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (root && (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0))
        _exit(ExitCannotDrop);
      check();
      std::fflush(stdout);
      std::fflush(stderr);
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with status " << status;
    if (WEXITSTATUS(status) == ExitCannotDrop)
      GTEST_SKIP() << "cannot drop root privileges to nobody (uid 65534)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the check failed as an ordinary user (see above)";
  }
};

TEST_F(ScoreTest, ReadsTheLeadingNumber) {
  mkdir(saveDirectory.c_str(), 0777);
  const struct {
    const char* content;
    int value;
  } cases[] = {
      {"42", 42},
      {"  17\n", 17},
      {"\t\n 3 and more", 3},
      {"12abc", 12},
      {"-5", -5},
      {"+8", 8},
      {"0017", 17},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"letters", 0},
      {"- 5", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    put(scoreFile, c.content);
    highScore = 1234;
    readScoreFile();
    EXPECT_EQ(highScore, c.value) << '"' << c.content << '"';
    EXPECT_EQ(slurp(scoreFile), c.content) << "a read never rewrites the file";
  }
}

TEST_F(ScoreTest, MissingFileIsCreatedWithItsDirectory) {
  highScore = 99;
  readScoreFile();
  EXPECT_EQ(highScore, 0);
  EXPECT_EQ(slurp(scoreFile), "0");
  EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"});
}

TEST_F(ScoreTest, LeftoverTemporaryFilesAreIgnoredAndRemoved) {
  // Saves cut off before their rename leave the old score and stray temporary files.
  mkdir(saveDirectory.c_str(), 0777);
  put(scoreFile, "55");
  put(saveDirectory + "score.tmp", "9");
  put(saveDirectory + "score.tmp.4242", "");
  put(saveDirectory + "score.tmpest", "the player's own");
  readScoreFile();
  EXPECT_EQ(highScore, 55);

  writeScoreFile(2147483647);
  EXPECT_EQ(slurp(scoreFile), "2147483647");
  EXPECT_EQ(entries(saveDirectory), (std::set<std::string>{"score", "score.tmpest"}));
}

TEST_F(ScoreTest, TheBestOnDiskIsNeverLowered) {
  // Another copy of the game saved a higher best since this one read the file.
  mkdir(saveDirectory.c_str(), 0777);
  const struct {
    const char* before;
    int saved;
    const char* after;
  } cases[] = {
      {"495", 155, "495"}, {"495", 495, "495"}, {"495", 496, "496"}, {"-60", -70, "-60"},
      {"letters", 3, "3"}, {"", 0, "0"},        {"  17\n", 9, "  17\n"},
  };
  for (const auto& c : cases) {
    put(scoreFile, c.before);
    writeScoreFile(c.saved);
    EXPECT_EQ(slurp(scoreFile), c.after) << '"' << c.before << "\" then " << c.saved;
  }
}

TEST_F(ScoreTest, LeftoverThatCannotBeReopenedIsReplaced) {
  mkdir(saveDirectory.c_str(), 0777);
  put(scoreFile, "55");
  mkdir((saveDirectory + "score.tmp").c_str(), 0777);  // not a file: it cannot be opened for writing
  writeScoreFile(60);
  EXPECT_EQ(slurp(scoreFile), "60");
  EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"});
}

TEST_F(ScoreTest, AScoreFileThatCannotBeOpenedIsNotOverwritten) {
  mkdir(saveDirectory.c_str(), 0777);
  ASSERT_EQ(symlink("score", scoreFile.c_str()), 0);  // opening it loops
  highScore = 9;
  readScoreFile();
  EXPECT_EQ(highScore, 0);
  struct stat info;
  ASSERT_EQ(lstat(scoreFile.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the unreadable score file was replaced";
}

TEST_F(ScoreTest, WriteCutOffHalfwayKeepsTheOldScoreAndALaterFrameSavesIt) {
  mkdir(saveDirectory.c_str(), 0777);
  put(scoreFile, "55");
  // Files may grow to one byte only, so "1234" fails after its first digit.
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tiny = saved;
  tiny.rlim_cur = 1;
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &tiny);
  writeScoreFile(1234);  // says so on stderr (a captured stderr could not grow either)
  for (int frame = 0; frame < 100; frame++) retryScoreSave();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(slurp(scoreFile), "55");
  EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"});
  for (int frame = 0; frame <= 40 && slurp(scoreFile) != "1234"; frame++) retryScoreSave();
  EXPECT_EQ(slurp(scoreFile), "1234");
}

TEST_F(ScoreTest, UnwritablePlaceIsSilent) {
  // The save directory's parent is a plain file, so neither mkdir nor open can succeed.
  put(home + "/blocked", "x");
  saveDirectory = home + "/blocked/.Quillbrine/";
  writeScoreFile(7);
  highScore = 5;
  readScoreFile();
  EXPECT_EQ(highScore, 0);
  EXPECT_EQ(slurp(home + "/blocked"), "x");
}

TEST_F(ScoreTest, ReadOnlyScoreFileIsLeftAndTheBestLivesInMemory) {
  asOrdinaryUser([this] {
    // The player's own file, made read-only, and a link to another such file.
    mkdir(saveDirectory.c_str(), 0777);
    put(scoreFile, "42");
    chmod(scoreFile.c_str(), 0444);
    mkdir((home + "/kept").c_str(), 0777);
    put(home + "/kept/score", "30");
    chmod((home + "/kept/score").c_str(), 0444);
    ASSERT_EQ(symlink("../kept/score", (home + "/linked").c_str()), 0);

    readScoreFile();
    EXPECT_EQ(highScore, 42);
    gold = 57;
    GameState = AtSea;
    oneShipAtSea();
    loseShip();
    EXPECT_EQ(highScore, 57);
    EXPECT_EQ(GameState, HighScoreDialogue);
    EXPECT_EQ(slurp(scoreFile), "42");
    EXPECT_EQ(modeOf(scoreFile), 0444);
    EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"});

    saveDirectory = home + "/";
    rename(scoreFile.c_str(), (home + "/score-was").c_str());
    rename((home + "/linked").c_str(), (home + "/score").c_str());
    writeScoreFile(60);
    EXPECT_EQ(linkText(home + "/score"), "../kept/score");
    EXPECT_EQ(slurp(home + "/kept/score"), "30");
    EXPECT_EQ(modeOf(home + "/kept/score"), 0444);
    EXPECT_EQ(entries(home + "/kept"), std::set<std::string>{"score"});
  });
}

TEST_F(ScoreTest, ReplacementKeepsTheFilesModeAndRootMayWriteAReadOnlyFile) {
  mkdir(saveDirectory.c_str(), 0777);
  std::vector<int> modes = {0600, 0640, 0664};
  if (geteuid() == 0) modes.push_back(0444);  // only root may write it
  for (int mode : modes) {
    put(scoreFile, "5");
    chmod(scoreFile.c_str(), mode_t(mode));
    writeScoreFile(8);
    EXPECT_EQ(slurp(scoreFile), "8") << std::oct << mode;
    EXPECT_EQ(modeOf(scoreFile), mode) << std::oct << mode;
  }
}

TEST_F(ScoreTest, LinkedScoreFileIsUpdatedAtItsTargetAndTheLinksStay) {
  // score -> (absolute) <home>/chain -> (relative) real/score
  mkdir(saveDirectory.c_str(), 0777);
  mkdir((home + "/real").c_str(), 0777);
  put(home + "/real/score", "40");
  ASSERT_EQ(symlink("real/score", (home + "/chain").c_str()), 0);
  ASSERT_EQ(symlink((home + "/chain").c_str(), scoreFile.c_str()), 0);
  readScoreFile();
  EXPECT_EQ(highScore, 40);
  writeScoreFile(57);
  EXPECT_EQ(slurp(home + "/real/score"), "57");
  EXPECT_EQ(linkText(scoreFile), home + "/chain");
  EXPECT_EQ(linkText(home + "/chain"), "real/score");
  EXPECT_EQ(entries(home + "/real"), std::set<std::string>{"score"});
  EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"});
}

TEST_F(ScoreTest, OnlyTheGamesOwnTemporaryNamesBesideTheWrittenFileAreSwept) {
  // score -> notes/highscore: the user's own files beside the target stay, whatever they are
  // called; a cut-off save's score.tmp.<process> there goes.
  mkdir(saveDirectory.c_str(), 0777);
  const std::string notes = home + "/notes/";
  mkdir(notes.c_str(), 0777);
  put(notes + "highscore", "40");
  for (const char* own : {"highscore.tmp", "highscore.tmp.12", "score.tmp", "score.tmp.x1"})
    put(notes + own, "the user's");
  put(notes + "score.tmp.4242", "");
  ASSERT_EQ(symlink("../notes/highscore", scoreFile.c_str()), 0);
  writeScoreFile(57);
  EXPECT_EQ(slurp(notes + "highscore"), "57");
  EXPECT_EQ(entries(notes), (std::set<std::string>{"highscore", "highscore.tmp", "highscore.tmp.12",
                                                   "score.tmp", "score.tmp.x1"}));
  EXPECT_EQ(slurp(notes + "highscore.tmp"), "the user's");
}

TEST_F(ScoreTest, LinkToNothingGetsItsTargetCreatedWhereThatCanBe) {
  // As a plain open would: the file is made at the link's end, and the link stays.
  mkdir(saveDirectory.c_str(), 0777);
  mkdir((home + "/real").c_str(), 0777);
  ASSERT_EQ(symlink("../real/score", scoreFile.c_str()), 0);
  highScore = 9;
  readScoreFile();
  EXPECT_EQ(highScore, 0);
  EXPECT_EQ(slurp(home + "/real/score"), "0");
  EXPECT_EQ(linkText(scoreFile), "../real/score");

  // Pointing into a folder that is not there: nothing is made, nothing said.
  ASSERT_EQ(unlink(scoreFile.c_str()), 0);
  ASSERT_EQ(symlink("../gone/score", scoreFile.c_str()), 0);
  readScoreFile();
  writeScoreFile(12);
  EXPECT_EQ(linkText(scoreFile), "../gone/score");
  EXPECT_EQ(entries(home), (std::set<std::string>{"real"}));
  EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"});
}

TEST_F(ScoreTest, FifoOrDeviceForAScoreFileNeitherBlocksNorIsReplaced) {
  mkdir(saveDirectory.c_str(), 0777);
  ASSERT_EQ(mkfifo(scoreFile.c_str(), 0600), 0);
  alarm(10);  // a blocking open would end the test here
  highScore = 9;
  readScoreFile();
  EXPECT_EQ(highScore, 0);
  writeScoreFile(12);
  alarm(0);
  struct stat info;
  ASSERT_EQ(lstat(scoreFile.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"});

  ASSERT_EQ(unlink(scoreFile.c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", scoreFile.c_str()), 0);
  alarm(10);
  readScoreFile();
  writeScoreFile(12);
  alarm(0);
  EXPECT_EQ(highScore, 0);
  EXPECT_EQ(linkText(scoreFile), "/dev/zero");
}

TEST_F(ScoreTest, WritableFileInAFolderThatIsNotIsWrittenInPlace) {
  asOrdinaryUser([this] {
    mkdir(saveDirectory.c_str(), 0777);
    put(scoreFile, "4000");
    chmod(scoreFile.c_str(), 0640);
    chmod(saveDirectory.c_str(), 0555);
    writeScoreFile(57);  // lower: left alone
    EXPECT_EQ(slurp(scoreFile), "4000");
    writeScoreFile(4100);
    EXPECT_EQ(slurp(scoreFile), "4100");
    writeScoreFile(10000000);
    EXPECT_EQ(slurp(scoreFile), "10000000");
    EXPECT_EQ(modeOf(scoreFile), 0640);
    EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"});
    chmod(saveDirectory.c_str(), 0777);
  });
}

// A full card: a new best that fits in the old file's bytes is written there; one that does
// not waits, said once, and a later frame saves it once there is room. The card is a tiny
// tmpfs in a mount namespace of the child's own, so nothing stays mounted.
TEST_F(ScoreTest, AFullCardKeepsTheSavePendingAndWritesInPlaceWhatFits) {
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string card = home + "/card";
    mkdir(card.c_str(), 0777);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", card.c_str(), "tmpfs", 0, "size=64k") != 0)
      _exit(ExitCannotDrop);
    saveDirectory = card + "/";
    scoreFile = card + "/score";
    put(scoreFile, "4950\n");
    // Fill the card to its last byte.
    int filler = open((card + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    char block[4096] = {};
    while (write(filler, block, sizeof block) > 0) {
    }
    while (write(filler, block, 1) > 0) {
    }
    close(filler);
    const struct {
      int saved;
      const char* after;
      bool said;
    } steps[] = {
        {5000, "5000", false},    // shorter than the file's five bytes
        {6000, "6000", false},    // as long
        {5999, "6000", false},    // lower: nothing to write
        {10000, "6000", true},    // longer: it waits, said once
        {10001, "6000", false},   // still waiting: not said again
    };
    for (const auto& step : steps) {
      testing::internal::CaptureStderr();
      writeScoreFile(step.saved);
      for (int frame = 0; frame < 100; frame++) retryScoreSave();
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ(slurp(scoreFile), step.after) << step.saved;
      EXPECT_EQ(!said.empty(), step.said) << step.saved << ": " << said;
      EXPECT_EQ(entries(card), (std::set<std::string>{"filler", "score"})) << step.saved;
    }
    unlink((card + "/filler").c_str());  // room again
    for (int frame = 0; frame <= 40 && slurp(scoreFile) != "10001"; frame++) retryScoreSave();
    EXPECT_EQ(slurp(scoreFile), "10001");
    EXPECT_EQ(entries(card), std::set<std::string>{"score"});
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == ExitCannotDrop) GTEST_SKIP() << "cannot mount a tmpfs here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's failures above";
}

// A save folder that cannot be read cannot be locked, so a save there waits as for a busy lock
// and never writes around it; at quit the best is kept beside the score file where the folder
// may be written, and a start finds it there by name.
TEST_F(ScoreTest, AFolderThatCannotBeReadForItsLockIsNeverWrittenAroundIt) {
  asOrdinaryUser([this] {
    const struct {
      int mode;
      const char* afterSave;
      bool kept;         // at quit: kept beside (true) or only said not saved
      const char* said;
    } cases[] = {
        {0333, "40", true, "the score folder cannot be read to lock it, so the best score 60 is kept"},
        {0111, "40", false, "the best score 60 was not saved: the score folder cannot be read"},
        {0555, "60", false, ""},  // readable: locked and written in place
        {0777, "60", false, ""},
    };
    for (const auto& c : cases) {
      mkdir(saveDirectory.c_str(), 0777);
      chmod(saveDirectory.c_str(), 0777);
      put(scoreFile, "40");
      chmod(saveDirectory.c_str(), mode_t(c.mode));
      writeScoreFile(60);
      retryScoreSave();
      EXPECT_EQ(slurp(scoreFile), c.afterSave) << std::oct << c.mode;
      testing::internal::CaptureStderr();
      const auto start = std::chrono::steady_clock::now();
      finishScoreSave(5000);
      const double waitedMs = std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start).count();
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_LT(waitedMs, 2000) << std::oct << c.mode << ": no copy can unlock a folder's mode";
      EXPECT_NE(said.find(c.said), std::string::npos) << std::oct << c.mode << ": " << said;
      EXPECT_EQ(slurp(saveDirectory + "score.best.1"), c.kept ? "60" : "<missing>")
          << std::oct << c.mode;
      highScore = 0;
      readScoreFile();
      EXPECT_EQ(highScore, c.kept || c.afterSave == std::string("60") ? 60 : 40)
          << std::oct << c.mode;
      finishScoreSave(0);
      std::fflush(stderr);
      chmod(saveDirectory.c_str(), 0777);
      std::system(("rm -rf '" + saveDirectory + "'").c_str());
    }
  });
}

// Several copies of the game saving at once, each its own values in its own order: whatever
// a reader sees in between is a whole number that never drops, and the highest stays.
TEST_F(ScoreTest, CopiesSavingAtOnceKeepTheHighest) {
  mkdir(saveDirectory.c_str(), 0777);
  put(scoreFile, "0");
  constexpr int Copies = 4, SavesEach = 150;
  std::vector<pid_t> copies;
  for (int copy = 0; copy < Copies; copy++) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::mt19937 order{unsigned(copy)};
      for (int save = 0; save < SavesEach; save++)
        writeScoreFile(int(order() % 1000) * Copies + copy);
      _exit(finishScoreSave(10000) ? 0 : 1);
    }
    copies.push_back(child);
  }
  int seen = 0, reads = 0;
  bool running = true;
  while (running) {
    const std::string text = slurp(scoreFile);
    ASSERT_FALSE(text.empty() || text == "<missing>") << "after " << reads << " reads";
    const int value = std::atoi(text.c_str());
    ASSERT_GE(value, seen) << "the best dropped";
    seen = value;
    reads++;
    running = false;
    for (pid_t child : copies)
      if (waitpid(child, nullptr, WNOHANG) == 0) running = true;
  }
  for (pid_t child : copies) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a copy's save was not made";
  }
  int highest = 0;
  for (int copy = 0; copy < Copies; copy++) {
    std::mt19937 order{unsigned(copy)};
    for (int save = 0; save < SavesEach; save++)
      highest = std::max(highest, int(order() % 1000) * Copies + copy);
  }
  EXPECT_EQ(slurp(scoreFile), std::to_string(highest));
  EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"});
}

// Another copy holds the folder's lock through a slow save of a lower best: this copy's save
// waits for later frames, no frame waiting for it, and is made once the lock is free.
TEST_F(ScoreTest, ASaveNeverGoesAroundTheLockAndTriesAgainOnLaterFrames) {
  mkdir(saveDirectory.c_str(), 0777);
  put(scoreFile, "0");
  int locked[2];
  ASSERT_EQ(pipe(locked), 0);
  pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    int fd = open(saveDirectory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    [[maybe_unused]] ssize_t told = write(locked[1], "l", 1);
    usleep(400000);  // a slow card's flush
    put(saveDirectory + "score.tmp.1", "200");
    rename((saveDirectory + "score.tmp.1").c_str(), scoreFile.c_str());
    _exit(0);  // lets go of the lock
  }
  char byte = 0;
  ASSERT_EQ(read(locked[0], &byte, 1), 1);
  using Clock = std::chrono::steady_clock;
  double slowestMs = 0;
  int frames = 0;
  // Only the tries that found the lock taken count: the save itself flushes to storage.
  auto timed = [&](const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (slurp(scoreFile) != "300") slowestMs = std::max(slowestMs, ms);
  };
  timed([] { writeScoreFile(300); });
  EXPECT_EQ(slurp(scoreFile), "0") << "written without the lock";
  while (waitpid(other, nullptr, WNOHANG) == 0) {
    EXPECT_NE(slurp(scoreFile), "300") << "written while another copy held the lock";
    timed(retryScoreSave);
    frames++;
    usleep(25000);
  }
  timed(retryScoreSave);
  EXPECT_EQ(slurp(scoreFile), "300");
  EXPECT_GT(frames, 5);
  // A frame that waited for the lock would take the other copy's whole hold (hundreds of ms);
  // 20 ms leaves room for an emulator on a loaded machine.
  EXPECT_LT(slowestMs, 20.0) << "a frame waited for the lock";
  close(locked[0]);
  close(locked[1]);
}

// A copy stopped while it holds the folder's lock (a suspended launcher, a debugger): this
// copy waits a bounded time at quit, then keeps its best beside the score file; the stopped
// copy, let go, saves its lower best under the lock and takes the kept one in with it.
TEST_F(ScoreTest, ABestTheLockKeepsOutAtQuitIsKeptBesideAndTakenIn) {
  mkdir(saveDirectory.c_str(), 0777);
  put(scoreFile, "10");
  std::fflush(stderr);
  pid_t stopped = fork();
  ASSERT_GE(stopped, 0);
  if (stopped == 0) {
    int fd = open(saveDirectory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    kill(getpid(), SIGSTOP);
    close(fd);
    writeScoreFile(155);  // its own best, lower
    _exit(finishScoreSave(5000) ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(stopped, &status, WUNTRACED), stopped);
  ASSERT_TRUE(WIFSTOPPED(status));
  readScoreFile();
  writeScoreFile(495);
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(finishScoreSave(200));
  const double waitedMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_GE(waitedMs, 200);
  EXPECT_NE(said.find("another copy of the game held the score folder's lock, so the best "
                      "score 495 is kept in " + saveDirectory + "score.best.1"),
            std::string::npos) << said;
  EXPECT_EQ(slurp(scoreFile), "10");
  EXPECT_EQ(slurp(saveDirectory + "score.best.1"), "495");

  kill(stopped, SIGCONT);
  ASSERT_EQ(waitpid(stopped, &status, 0), stopped);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(slurp(scoreFile), "495");
  EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"});
}

// Every start takes the kept bests in (the highest counts, none lowers the file) and removes
// them; one it cannot lock for waits with the rest of the save.
TEST_F(ScoreTest, AStartTakesInTheBestsKeptBesideTheScoreFile) {
  mkdir(saveDirectory.c_str(), 0777);
  const struct {
    const char* score;
    std::vector<const char*> kept;  // slots 1, 2, ...
    int best;
    const char* after;
  } cases[] = {
      {"10", {"495"}, 495, "495"},
      {"10", {"155", "", "495", "300"}, 495, "495"},  // a slot may be free between others
      {"600", {"495"}, 600, "600"},
      {"letters", {"7"}, 7, "7"},
  };
  for (const auto& c : cases) {
    put(scoreFile, c.score);
    for (size_t slot = 0; slot < c.kept.size(); slot++)
      if (*c.kept[slot])
        put(saveDirectory + "score.best." + std::to_string(slot + 1), c.kept[slot]);
    readScoreFile();
    EXPECT_EQ(highScore, c.best) << c.score;
    EXPECT_EQ(slurp(scoreFile), c.after) << c.score;
    EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"}) << c.score;
  }
  // Taken by another copy at start: the kept best counts now and moves in once the lock is free.
  put(scoreFile, "10");
  put(saveDirectory + "score.best.1", "77");
  int held = open(saveDirectory.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  readScoreFile();
  EXPECT_EQ(highScore, 77);
  EXPECT_EQ(slurp(scoreFile), "10");
  close(held);
  retryScoreSave();
  EXPECT_EQ(slurp(scoreFile), "77");
  EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"});
}

// Copies that all quit while the lock is kept from them never overwrite each other's kept best.
TEST_F(ScoreTest, CopiesQuittingAtOnceKeepEachBestInASlotOfItsOwn) {
  mkdir(saveDirectory.c_str(), 0777);
  put(scoreFile, "0");
  int held = open(saveDirectory.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::fflush(stderr);
  constexpr int Copies = 6;
  std::vector<pid_t> copies;
  for (int copy = 0; copy < Copies; copy++) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(held);
      freopen("/dev/null", "w", stderr);
      writeScoreFile(100 + copy);
      _exit(finishScoreSave(50) ? 0 : 1);
    }
    copies.push_back(child);
  }
  for (pid_t child : copies) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Each kept its best unless a higher one was kept already: none overwrote another's.
  std::multiset<std::string> kept;
  for (int slot = 1; slot <= Copies; slot++) {
    const std::string value = slurp(saveDirectory + "score.best." + std::to_string(slot));
    if (value != "<missing>") kept.insert(value);
  }
  EXPECT_EQ(kept.count("105"), 1u);
  EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()).size(), kept.size());
  close(held);
  readScoreFile();
  EXPECT_EQ(highScore, 105);
  EXPECT_EQ(slurp(scoreFile), "105");
  EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"});
}

// A lock let go within the quit's wait lets the save through.
TEST_F(ScoreTest, AtQuitALockLetGoWithinTheWaitLetsTheSaveThrough) {
  mkdir(saveDirectory.c_str(), 0777);
  put(scoreFile, "10");
  int held = open(saveDirectory.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  writeScoreFile(30);
  std::thread release([held] {
    usleep(100000);
    close(held);
  });
  EXPECT_TRUE(finishScoreSave(5000));
  release.join();
  EXPECT_EQ(slurp(scoreFile), "30");
  EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"});
}

// A copy killed at any moment of its saves leaves a whole score, and the next save clears up.
TEST_F(ScoreTest, KillsInsideSavesLeaveAWholeScore) {
  mkdir(saveDirectory.c_str(), 0777);
  put(scoreFile, "1");
  std::mt19937 random(3);
  int floor = 1;
  for (int round = 0; round < 40; round++) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int value = floor + 1;; value++) writeScoreFile(value);
    }
    usleep(useconds_t(200 + random() % 3000));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::string text = slurp(scoreFile);
    ASSERT_FALSE(text.empty()) << "kill " << round;
    const int value = std::atoi(text.c_str());
    ASSERT_GE(value, floor) << "kill " << round;
    ASSERT_EQ(std::to_string(value), text) << "kill " << round;
    floor = value;
  }
  writeScoreFile(floor + 1);
  EXPECT_EQ(slurp(scoreFile), std::to_string(floor + 1));
  EXPECT_EQ(entries(saveDirectory), std::set<std::string>{"score"});
}

TEST_F(ScoreTest, NewHighScoreIsSavedAndAnnouncedByTheCaptain) {
  mkdir(saveDirectory.c_str(), 0777);
  put(scoreFile, "40");
  highScore = 40;
  gold = 57;
  GameState = AtSea;
  oneShipAtSea();
  loseShip();
  // Music off first, then the fanfare while the file still holds the old best.
  EXPECT_EQ(steps, (std::vector<std::string>{"halt", "sound " + std::to_string(NextLevel) +
                                                         " file 40"}));
  EXPECT_EQ(highScore, 57);
  EXPECT_EQ(slurp(scoreFile), "57");  // on disk before the message is typed
  EXPECT_TRUE(ships.empty());         // the level is gone: the message has a blank background
  EXPECT_EQ(playerShip, nullptr);
  EXPECT_EQ(gold, 57);
  EXPECT_EQ(GameState, HighScoreDialogue);
  EXPECT_STREQ(dialogueBox.text, "You got a new high score of 57!");
  EXPECT_EQ(dialogueBox.speaker, Captain);
  EXPECT_EQ(dialogueBox.onDone, &toTitleWithMusic);
}

int rowThenColumn[2] = {6, 3};
int drawsMade = 0;
int scriptedDraw() { return rowThenColumn[drawsMade++ % 2]; }

TEST_F(ScoreTest, EqualScoreSpeaksALossLineOverTheSea) {
  mkdir(saveDirectory.c_str(), 0777);
  put(scoreFile, "57\n");
  highScore = 57;
  gold = 57;
  GameState = AtSea;
  drawsMade = 0;
  setRandomSource(scriptedDraw);
  oneShipAtSea();
  Ship* lost = playerShip;
  loseShip();
  EXPECT_EQ(drawsMade, 2);
  EXPECT_EQ(ships.size(), 1u);  // the sea stays under the loss line
  EXPECT_EQ(playerShip, lost);
  EXPECT_EQ(halts, 1);
  EXPECT_TRUE(sounds.empty());
  EXPECT_EQ(GameState, AtSea);
  EXPECT_EQ(seaOverlay, Dialogue);
  EXPECT_EQ(dialogueBox.speaker, BlondPirate);  // row 6 mod 4 = 2, column 3 mod 2 = 1
  EXPECT_STREQ(dialogueBox.text, lossLines[2][1]);
  EXPECT_EQ(dialogueBox.onDone, &toGameOverScreen);
  EXPECT_EQ(highScore, 57);
  EXPECT_EQ(slurp(scoreFile), "57\n") << "not rewritten";
}

}  // namespace
