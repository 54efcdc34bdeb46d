// data_folder_test.cpp: the search for each sound file in made-up layouts: the working
// folder's data/, data/ beside the program, the installed share folder, and none of them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/data_folder.h"

namespace {

const std::vector<std::string> soundNames = {"beep.wav", "menu.wav"};

// A fresh folder tree under /tmp: <root>/cwd (the working folder), <root>/prefix/bin/quillbrine
// (the program) and <root>/prefix/share/quillbrine/data.
class DataFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qb-data-folder-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    for (const char* folder : {"/cwd", "/cwd/data", "/prefix", "/prefix/bin", "/prefix/bin/data",
                               "/prefix/share", "/prefix/share/quillbrine",
                               "/prefix/share/quillbrine/data"})
      mkdir((root + folder).c_str(), 0755);
  }
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }

  void put(const std::string& path) {
    FILE* f = std::fopen((root + path).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::vector<std::string> search(std::vector<std::string>* lookedIn = nullptr) {
    return searchDataFolders(root + "/cwd", root + "/prefix/bin/quillbrine", soundNames,
                             lookedIn);
  }

  std::string root;
};

TEST_F(DataFolders, EachFileComesFromTheFirstFolderHoldingIt) {
  const struct {
    std::vector<const char*> files;
    const char* beep;  // under root; "" for none
    const char* menu;
  } cases[] = {
      {{"/cwd/data/beep.wav"}, "/cwd/data/beep.wav", ""},
      {{"/prefix/bin/data/menu.wav"}, "", "/prefix/bin/data/menu.wav"},
      {{"/prefix/share/quillbrine/data/beep.wav", "/prefix/share/quillbrine/data/menu.wav"},
       "/prefix/share/quillbrine/data/beep.wav", "/prefix/share/quillbrine/data/menu.wav"},
      // A stray file in ./data/ overrides only itself; the installed set gives the rest.
      {{"/cwd/data/menu.wav", "/prefix/share/quillbrine/data/beep.wav",
        "/prefix/share/quillbrine/data/menu.wav"},
       "/prefix/share/quillbrine/data/beep.wav", "/cwd/data/menu.wav"},
      {{"/prefix/bin/data/beep.wav", "/prefix/share/quillbrine/data/beep.wav"},
       "/prefix/bin/data/beep.wav", ""},
      // A data/ folder of something else is passed by.
      {{"/cwd/data/other.wav", "/prefix/share/quillbrine/data/menu.wav"}, "",
       "/prefix/share/quillbrine/data/menu.wav"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    for (const char* file : c.files) put(file);
    const std::vector<std::string> want = {*c.beep ? root + c.beep : "",
                                           *c.menu ? root + c.menu : ""};
    EXPECT_EQ(search(), want) << "first file " << c.files[0];
  }
}

TEST_F(DataFolders, NoneHoldsThemAndAllThreeWereTried) {
  put("/cwd/data/readme.txt");
  std::vector<std::string> lookedIn;
  EXPECT_EQ(search(&lookedIn), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(lookedIn, (std::vector<std::string>{root + "/cwd/data/", root + "/prefix/bin/data/",
                                                root + "/prefix/share/quillbrine/data/"}));
}

TEST_F(DataFolders, WorkingFolderIsNamedAsGivenAndUnknownProgramSkipsTheRest) {
  // Tests run where ./data/ holds the real sounds, so these look for a name nobody has.
  const std::vector<std::string> missing = {"no-such-sound.wav"};
  const std::vector<std::string> none = {""};
  std::vector<std::string> lookedIn;
  EXPECT_EQ(searchDataFolders(".", "", missing, &lookedIn), none);
  EXPECT_EQ(lookedIn, std::vector<std::string>{"./data/"});
  // A program at the top of the file system looks in /data/ and /share/quillbrine/data/.
  EXPECT_EQ(searchDataFolders(".", "/quillbrine", missing, &lookedIn), none);
  EXPECT_EQ(lookedIn,
            (std::vector<std::string>{"./data/", "/data/", "/share/quillbrine/data/"}));
}

}  // namespace
