// script_test.cpp: the script's exact words, and that every line suits the dialogue box.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screens/script.h"

namespace {

// Pins the wording of the script tables and checks that their lines fit the dialogue box. This
// helper flattens greetings, loss lines, level-done lines and the instructions into one list,
// which the box test walks; menu labels are left out and only compared word for word.
std::vector<const char*> everyLine() {
  std::vector<const char*> lines;
  for (auto& row : greetingLines)
    for (const char* line : row) lines.push_back(line);
  for (auto& row : lossLines)
    for (const char* line : row) lines.push_back(line);
  for (const char* line : levelDoneLines) lines.push_back(line);
  lines.push_back(instructionsText);
  return lines;
}

TEST(Script, ExactWords) {
  // The long text is pinned by its length, its first 46 characters and its last 25, so a
  // same-length edit in between passes.
  EXPECT_EQ(std::strlen(instructionsText), 604u);
  EXPECT_EQ(std::strncmp(instructionsText, "Ahoy!\nWelcome to these high seas!\nI've brought", 46),
            0);
  EXPECT_STREQ(instructionsText + std::strlen(instructionsText) - 25,
               "finding floating barrels.");
  EXPECT_STREQ(greetingLines[0][2], "Don't forget to follow @quobb on Twitter!");
  EXPECT_STREQ(greetingLines[1][1],
               "Arg!!!!!!!\nDarmanada bakvardian breg banamuke. Sletvum algona!");
  EXPECT_STREQ(greetingLines[3][3],
               "Shiver me timbers... What a magnifigant ship; Shame I must destroy it.");
  EXPECT_STREQ(lossLines[3][1],
               "Oh, we merely meant to plunder your vessel, not destroy your entire "
               "craft.\nPitty.");
  EXPECT_STREQ(levelDoneLines[4],
               "Let's lose these pirates and make our way to the next set of islands.");
  const char* labels[5] = {"Play", "Instructions", "Credits", "Music", "SFX"};
  for (int i = 0; i < 5; i++) EXPECT_STREQ(menuLabels[i], labels[i]);
}

TEST(Script, EveryLineSuitsTheBox) {
  for (const char* line : everyLine()) {
    size_t length = std::strlen(line);
    // Must be fatal: with length 0, the length - 1 below would wrap around and index far outside
    // the string.
    ASSERT_GT(length, 0u);
    EXPECT_NE(line[length - 1], '\n') << line;
    EXPECT_NE(line[length - 1], ' ') << line;
    // No word is longer than a line of the box.
    size_t word = 0;
    for (const char* p = line; *p; p++) {
      // Punctuation counts towards a word and either separator resets it: "Ahoy!\nWelcome" runs to
      // 5, drops to 0, then reaches 7.
      word = (*p == ' ' || *p == '\n') ? 0 : word + 1;
      EXPECT_LE(word, 20u) << line;
    }
  }
}

}  // namespace
