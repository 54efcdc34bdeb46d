// pad_test.cpp: a desktop pad through the joystick seams (buttons, hat and sticks, pulled out
// and plugged in), the map file, and the desktop's extra keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/input.h"
#include "platform/pad.h"

namespace {

// One pad as SDL would report it.
struct FakePad {
  int count;      // SDL_NumJoysticks
  int opened;     // SDL_JoystickOpened(0)
  int buttons, hats, axes;
  int button[PadButtons];
  int hat[PadHats];
  int axis[PadAxes];
  int nameless;   // SDL_JoystickName(0) finds no device
  int opens, closes, rescans;
};
FakePad fake;
uint8_t keys[SDLK_LAST];

int fakeCount() { return fake.count; }
void* fakeOpen(int index) {
  EXPECT_EQ(index, 0);
  fake.opens++;
  return &fake;
}
int fakeButtonCount(void*) { return fake.buttons; }
int fakeButton(void*, int i) { return fake.button[i]; }
int fakeHatCount(void*) { return fake.hats; }
int fakeHat(void*, int i) { return fake.hat[i]; }
int fakeAxisCount(void*) { return fake.axes; }
int fakeAxis(void*, int i) { return fake.axis[i]; }
int fakeOpened(int) { return fake.opened; }
const char* fakeName(int) { return fake.nameless ? nullptr : "Fake Pad"; }
void fakeUpdate() {}
void fakeClose(void*) { fake.closes++; }
void fakeRescan() { fake.rescans++; }

class Pad : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = {desktopControls, keyState, joystickPort, padPort};
    reset();
  }
  void TearDown() override {
    desktopControls = saved.desktopControls;
    keyState = saved.keyState;
    joystickPort = saved.joystickPort;
    padPort = saved.padPort;
    padMap = commonPadMap();
    forgetPad();
    std::memset(buttonHold, 0, sizeof buttonHold);
    std::memset(padDown, 0, sizeof padDown);
  }
  // A desktop with one pad plugged in, nothing pressed.
  static void reset() {
    std::memset(&fake, 0, sizeof fake);
    fake.count = 1;
    fake.opened = 1;
    fake.buttons = 11;  // an XInput-style pad: A B X Y LB RB Back Start Guide LS RS
    fake.hats = 1;
    fake.axes = 6;
    std::memset(keys, 0, sizeof keys);
    std::memset(buttonHold, 0, sizeof buttonHold);
    std::memset(padDown, 0, sizeof padDown);
    keyState = keys;
    desktopControls = true;
    joystickPort = {fakeCount, fakeOpen, fakeButtonCount, fakeButton};
    padPort = {fakeHatCount, fakeHat,    fakeAxisCount, fakeAxis, fakeOpened,
               fakeName,     fakeUpdate, fakeClose,     fakeRescan};
    padMap = commonPadMap();
    forgetPad();
  }
  struct {
    bool desktopControls;
    const uint8_t* keyState;
    JoystickPort joystickPort;
    PadPort padPort;
  } saved;
  // The logical buttons held after one update, as a replay would keep them.
  static uint16_t heldAfterUpdate() {
    updateButtons();
    return heldButtons();
  }
};

constexpr uint16_t bit(int button) { return uint16_t(1u << button); }

TEST_F(Pad, CommonLayoutButtons) {
  const uint16_t expected[11] = {bit(ButtonPrimary), bit(ButtonSecondary), 0, 0, 0, 0,
                                 bit(ButtonEscape), bit(ButtonStart), 0, 0, 0};
  for (int i = 0; i < 11; i++) {
    std::memset(fake.button, 0, sizeof fake.button);
    fake.button[i] = 1;
    EXPECT_EQ(heldAfterUpdate(), expected[i]) << "pad button " << i;
  }
  fake.button[10] = 0;
  EXPECT_EQ(heldAfterUpdate(), 0);
}

TEST_F(Pad, HatAndLeftStickSteer) {
  const struct {
    int hat, x, y;
    uint16_t held;
  } cases[] = {
      {0, 0, 0, 0},
      {1, 0, 0, bit(ButtonUp)},
      {2, 0, 0, bit(ButtonRight)},
      {4, 0, 0, bit(ButtonDown)},
      {8, 0, 0, bit(ButtonLeft)},
      {1 | 2, 0, 0, uint16_t(bit(ButtonUp) | bit(ButtonRight))},
      {4 | 8, 0, 0, uint16_t(bit(ButtonDown) | bit(ButtonLeft))},
      // The stick's dead zone: a third of full scale either way.
      {0, 10922, -10922, 0},
      {0, 10923, 0, bit(ButtonRight)},
      {0, -10923, 0, bit(ButtonLeft)},
      {0, 0, -32768, bit(ButtonUp)},
      {0, 0, 32767, bit(ButtonDown)},
      {0, -20000, 20000, uint16_t(bit(ButtonLeft) | bit(ButtonDown))},
      // Hat and stick together press each direction once.
      {8, -32768, 0, bit(ButtonLeft)},
      {1, 0, 32767, uint16_t(bit(ButtonUp) | bit(ButtonDown))},
  };
  for (const auto& c : cases) {
    fake.hat[0] = c.hat;
    fake.axis[0] = c.x;
    fake.axis[1] = c.y;
    EXPECT_EQ(heldAfterUpdate(), c.held) << "hat " << c.hat << " stick " << c.x << "," << c.y;
  }
}

TEST_F(Pad, OtherHatsAxesAndButtonsDoNothing) {
  fake.hats = 2;
  fake.hat[1] = 1;
  fake.axis[2] = fake.axis[3] = fake.axis[4] = fake.axis[5] = -32768;  // right stick, triggers
  fake.button[2] = fake.button[3] = fake.button[4] = fake.button[5] = fake.button[8] = 1;
  EXPECT_EQ(heldAfterUpdate(), 0);
}

TEST_F(Pad, ReleaseTimingMatchesTheHandheldJoystick) {
  std::vector<int> releases;
  for (int f = 0; f < 20; f++) {
    fake.button[0] = f < 10;
    if (buttonReleased(ButtonPrimary)) releases.push_back(f);
    updateButtons();
  }
  EXPECT_EQ(releases, std::vector<int>{11});
}

// Pulled out while A and the hat's left are held, in each of the ways SDL can show it.
TEST_F(Pad, PulledOutLetsGoOfEverythingItHeldAndIsFoundAgain) {
  const struct {
    const char* how;
    void (*pull)();
  } ways[] = {
      {"the count drops", [] { fake.count = 0; }},
      {"no longer open", [] { fake.opened = 0; }},
      {"cannot count its buttons", [] { fake.buttons = -1; }},
      {"cannot count its hats", [] { fake.hats = -1; }},
      {"its device is gone", [] { fake.nameless = 1; }},
  };
  for (const auto& way : ways) {
    reset();
    fake.button[0] = 1;
    fake.hat[0] = 8;
    fake.axis[0] = -32768;
    updateButtons();
    ASSERT_TRUE(buttonHeld(ButtonLeft)) << way.how;
    ASSERT_TRUE(buttonHeld(ButtonPrimary)) << way.how;
    // The state SDL last read stays as it was: only the pad's absence tells.
    way.pull();
    updateButtons();
    EXPECT_FALSE(buttonHeld(ButtonLeft)) << way.how;
    EXPECT_FALSE(buttonHeld(ButtonPrimary)) << way.how;
    EXPECT_EQ(fake.closes, 1) << way.how;
    // Let go as a player lets go: one release, then nothing.
    EXPECT_TRUE(buttonReleased(ButtonPrimary)) << way.how;
    updateButtons();
    updateButtons();
    EXPECT_FALSE(buttonReleased(ButtonPrimary)) << way.how;
    EXPECT_EQ(fake.closes, 1) << way.how;
    // Plugged in again: found within a look at the devices.
    fake.count = 1;
    fake.opened = 1;
    fake.nameless = 0;
    fake.buttons = 11;
    fake.hats = 1;
    fake.button[0] = 0;
    fake.hat[0] = 2;
    fake.axis[0] = 0;
    for (int f = 0; f <= PadLookFrames && !buttonHeld(ButtonRight); f++) {
      updateButtons();
      lookForPad();
    }
    EXPECT_TRUE(buttonHeld(ButtonRight)) << way.how;
    EXPECT_EQ(fake.opens, 2) << way.how;
    EXPECT_EQ(fake.closes, 1) << way.how;
  }
}

// Signs a pad gives only while it is there count only if it gave them when it was opened.
TEST_F(Pad, APadWithoutNameOrOpenFlagStillPlays) {
  fake.nameless = 1;
  fake.opened = 0;
  fake.hat[0] = 2;
  EXPECT_EQ(heldAfterUpdate(), bit(ButtonRight));
  EXPECT_EQ(heldAfterUpdate(), bit(ButtonRight));
  EXPECT_EQ(fake.opens, 1);
  EXPECT_EQ(fake.closes, 0);
}

TEST_F(Pad, KeysStillWorkWhileThePadIsPulled) {
  fake.hat[0] = 8;
  updateButtons();
  keys[SDLK_LEFT] = 1;
  fake.count = 0;
  updateButtons();
  EXPECT_TRUE(buttonHeld(ButtonLeft));
  EXPECT_FALSE(buttonReleased(ButtonLeft));
}

TEST_F(Pad, DevicesAreLookedAtAgainOnlyWhileNoPadIsOpen) {
  fake.count = 0;
  for (int f = 0; f < 3 * PadLookFrames; f++) {
    updateButtons();
    lookForPad();
  }
  EXPECT_EQ(fake.rescans, 3);
  // Found by the next look: opened on the next frame, and no more looking while it is there.
  fake.count = 1;
  updateButtons();
  EXPECT_EQ(fake.opens, 1);
  for (int f = 0; f < 3 * PadLookFrames; f++) {
    updateButtons();
    lookForPad();
  }
  EXPECT_EQ(fake.rescans, 3);
  EXPECT_EQ(fake.opens, 1);
}

TEST_F(Pad, NoPadAtAllReadsNothing) {
  fake.count = 0;
  fake.button[0] = 1;
  EXPECT_EQ(heldAfterUpdate(), 0);
  EXPECT_EQ(fake.opens, 0);
}

// The handheld build reads joystick 0 as its own twelve buttons, never hats or sticks, and
// knows no Z or X.
TEST_F(Pad, HandheldTableIsItsOwn) {
  desktopControls = false;
  fake.buttons = 12;
  const uint16_t expected[12] = {0,
                                 bit(ButtonSecondary),
                                 bit(ButtonPrimary),
                                 0,
                                 0,
                                 0,
                                 bit(ButtonDown),
                                 bit(ButtonLeft),
                                 bit(ButtonUp),
                                 bit(ButtonRight),
                                 bit(ButtonEscape),
                                 bit(ButtonStart)};
  fake.hat[0] = 1;
  fake.axis[0] = -32768;
  keys[SDLK_z] = keys[SDLK_x] = 1;
  for (int i = 0; i < 12; i++) {
    std::memset(fake.button, 0, sizeof fake.button);
    fake.button[i] = 1;
    EXPECT_EQ(heldAfterUpdate(), expected[i]) << "joystick button " << i;
  }
  EXPECT_EQ(fake.closes, 0);
  EXPECT_EQ(fake.opens, 12);  // the handheld's joystick is taken again each frame
}

TEST_F(Pad, ZAndXAreAAndBBesideAltAndCtrl) {
  const struct {
    int key, button;
  } cases[] = {
      {SDLK_z, ButtonPrimary}, {SDLK_x, ButtonSecondary},
      {SDLK_LALT, ButtonPrimary}, {SDLK_LCTRL, ButtonSecondary},
  };
  fake.count = 0;
  for (const auto& c : cases) {
    std::vector<int> releases;
    for (int f = 0; f < 12; f++) {
      keys[c.key] = f < 5;
      if (f < 5) {
        EXPECT_EQ(heldButtons(), bit(c.button)) << c.key;
      }
      if (buttonReleased(c.button)) releases.push_back(f);
      updateButtons();
    }
    EXPECT_EQ(releases, std::vector<int>{5}) << c.key;
  }
  // Z and Left Alt held together: one release, when both are up.
  std::vector<int> releases;
  for (int f = 0; f < 12; f++) {
    keys[SDLK_z] = f < 3;
    keys[SDLK_LALT] = f < 6;
    if (buttonReleased(ButtonPrimary)) releases.push_back(f);
    updateButtons();
  }
  EXPECT_EQ(releases, std::vector<int>{6});
}

// A replay keeps logical buttons, so what a pad pressed plays back from the keys alone.
TEST_F(Pad, ReplayKeepsWhatThePadPressed) {
  fake.hat[0] = 1 | 8;
  fake.button[7] = 1;
  const uint16_t held = heldAfterUpdate();
  EXPECT_EQ(held, uint16_t(bit(ButtonUp) | bit(ButtonLeft) | bit(ButtonStart)));
  std::memset(padDown, 0, sizeof padDown);
  feedButtons(held);
  EXPECT_EQ(heldAfterUpdate(), held);
}

// --- the map file ------------------------------------------------------------------------------

TEST(PadMapFile, Lines) {
  const struct {
    const char* line;
    bool good;
  } cases[] = {
      {"button 3 = A", true},
      {"button 31 = start", true},
      {"  BUTTON 2=escape  ", true},
      {"button 4 = Up", true},
      {"button 5 = down  # the right shoulder", true},
      {"hat 1 = dpad", true},
      {"axis 3 = horizontal", true},
      {"axis 7 = vertical inverted", true},
      {"button 32 = A", false},
      {"button -1 = A", false},
      {"button x = A", false},
      {"button 3 = Fire", false},
      {"button 3 = A B", false},
      {"button 3 A", false},
      {"button = A", false},
      {"stick 0 = dpad", false},
      {"hat 4 = dpad", false},
      {"hat 0 = stick", false},
      {"axis 8 = horizontal", false},
      {"axis 0 = sideways", false},
      {"axis 0 = vertical upside-down", false},
      {"axis 0 = inverted", false},
      {"button 003 = A", false},
  };
  for (const auto& c : cases) {
    PadMap map = commonPadMap();
    const std::string complaints = readPadMap(c.line, map);
    EXPECT_EQ(complaints.empty(), c.good) << c.line << ": " << complaints;
    if (!c.good) {
      EXPECT_EQ(complaints.rfind("line 1: ", 0), 0u) << complaints;
    }
  }
}

TEST(PadMapFile, ReplacesTheCommonLayoutAndSkipsBadLines) {
  PadMap map = commonPadMap();
  const std::string complaints = readPadMap(
      "# an old pad\n"
      "button 2 = A\r\n"
      "button 1 = fire\n"
      "\n"
      "button 9 = Start\n"
      "axis 4 = vertical inverted\n"
      "hat 7 = dpad\n",
      map);
  EXPECT_EQ(complaints,
            "line 3: \"button 1 = fire\" ignored: a button presses one of A, B, Start, Escape, "
            "Up, Down, Left, Right\n"
            "line 7: \"hat 7 = dpad\" ignored: hat \"7\": a number from 0 to 3 is needed\n");
  EXPECT_EQ(map.buttons[2], ButtonPrimary);
  EXPECT_EQ(map.buttons[9], ButtonStart);
  EXPECT_EQ(map.buttons[0], -1);  // the common layout's A is gone
  EXPECT_EQ(map.buttons[1], -1);
  EXPECT_EQ(map.axes[4], AxisVertical);
  EXPECT_TRUE(map.inverted[4]);
  EXPECT_EQ(map.axes[0], AxisUnused);
  EXPECT_FALSE(map.hats[0]);
}

TEST(PadMapFile, NoUsableLineKeepsTheMapItHad) {
  for (const char* text : {"", "# nothing yet\n", "button 1 = fire\nhat = dpad\n"}) {
    PadMap map = commonPadMap();
    readPadMap(text, map);
    EXPECT_EQ(map.buttons[0], ButtonPrimary) << text;
    EXPECT_TRUE(map.hats[0]) << text;
  }
}

TEST_F(Pad, AMappedPadPlays) {
  // A pad with A on button 2, Start on 9 and its stick's vertical axis upside down.
  const std::string path = "pad_test_map." + std::to_string(getpid());
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("button 2 = A\nbutton 9 = Start\naxis 0 = horizontal\naxis 1 = vertical inverted\n"
             "button 3 = Fire\n",
             file);
  std::fclose(file);
  testing::internal::CaptureStderr();
  loadPadMap(path);
  const std::string said = testing::internal::GetCapturedStderr();
  std::remove(path.c_str());
  EXPECT_NE(said.find(path + " line 5: \"button 3 = Fire\" ignored"), std::string::npos) << said;

  fake.buttons = 12;
  fake.button[0] = 1;  // A on the common layout, nothing here
  fake.hat[0] = 1;     // no hat in this map
  EXPECT_EQ(heldAfterUpdate(), 0);
  fake.button[2] = fake.button[9] = 1;
  fake.axis[1] = -32768;
  EXPECT_EQ(heldAfterUpdate(), uint16_t(bit(ButtonPrimary) | bit(ButtonStart) | bit(ButtonDown)));

  // No file: the map stays as it was.
  padMap = commonPadMap();
  loadPadMap(path);
  EXPECT_EQ(padMap.buttons[0], ButtonPrimary);
}

}  // namespace
