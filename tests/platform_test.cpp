// platform_test.cpp: buttons and their release timing, rumble, the vibration seam,
// frame pacing, the save directory and the audio rules.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/frame.h"
#include "platform/input.h"
#include "screens/flow.h"

namespace {

uint8_t keys[SDLK_LAST];
int joystickButtons = 12;
int joystickState[12];

int fakeCount() { return joystickButtons > 0 ? 1 : 0; }
void* fakeOpen(int) { return joystickState; }
int fakeButtonCount(void*) { return joystickButtons; }
int fakeButton(void*, int i) { return joystickState[i]; }

std::vector<int> ioctlValues;
int fakeIoctl(int, unsigned long request, int value) {
  EXPECT_EQ(request, 0xC0050000ul);
  ioctlValues.push_back(value);
  return 0;
}

class Buttons : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(keys, 0, sizeof keys);
    std::memset(joystickState, 0, sizeof joystickState);
    std::memset(buttonHold, 0, sizeof buttonHold);
    std::memset(padDown, 0, sizeof padDown);
    keyState = keys;
    joystickButtons = 12;
    joystickPort = {fakeCount, fakeOpen, fakeButtonCount, fakeButton};
    rumbleFrames = 0;
  }
  // One frame as the loop runs it: the game looks at the buttons, then they are sampled.
  void frame(bool& held, bool& released, int button) {
    held = buttonHeld(button);
    released = buttonReleased(button);
    updateButtons();
  }
  // Returns the frames (counted from 0) in which the release was reported.
  std::vector<int> releases(int frames, int button, void (*press)(int frame)) {
    std::vector<int> seen;
    for (int f = 0; f < frames; f++) {
      press(f);
      bool held, released;
      frame(held, released, button);
      if (released) seen.push_back(f);
    }
    return seen;
  }
};

TEST_F(Buttons, KeyboardReleaseIsReportedOnceOnTheFirstFrameAfterLettingGo) {
  auto seen = releases(20, ButtonPrimary, [](int f) { keys[SDLK_LALT] = f < 10; });
  EXPECT_EQ(seen, std::vector<int>{10});
}

TEST_F(Buttons, JoystickReleaseComesOneFrameLater) {
  auto seen = releases(20, ButtonPrimary, [](int f) { joystickState[2] = f < 10; });
  EXPECT_EQ(seen, std::vector<int>{11});
}

TEST_F(Buttons, BothInputsHeldReleaseOnlyWhenBothAreUp) {
  auto seen = releases(30, ButtonPrimary, [](int f) {
    keys[SDLK_LALT] = f < 10;
    joystickState[2] = f < 20;
  });
  EXPECT_EQ(seen, std::vector<int>{21});
  seen = releases(30, ButtonPrimary, [](int f) {
    keys[SDLK_LALT] = f < 20;
    joystickState[2] = f < 10;
  });
  EXPECT_EQ(seen, std::vector<int>{20});
}

TEST_F(Buttons, HeldFollowsKeyboardLiveAndJoystickSnapshot) {
  keys[SDLK_RETURN] = 1;
  EXPECT_TRUE(buttonHeld(ButtonStart));
  keys[SDLK_RETURN] = 0;
  joystickState[11] = 1;
  EXPECT_FALSE(buttonHeld(ButtonStart));  // not sampled yet
  updateButtons();
  EXPECT_TRUE(buttonHeld(ButtonStart));
}

TEST_F(Buttons, UnmappedAndUnpolledJoystickButtons) {
  joystickState[0] = 1;  // not mapped to any logical button
  updateButtons();
  for (int b = 0; b < ButtonCount; b++) EXPECT_FALSE(buttonHeld(b)) << b;
  joystickButtons = 8;  // buttons 8..11 are never polled
  joystickState[0] = 0;
  joystickState[8] = joystickState[9] = joystickState[10] = joystickState[11] = 1;
  std::memset(padDown, 0, sizeof padDown);
  updateButtons();
  EXPECT_FALSE(buttonHeld(ButtonUp));
  EXPECT_FALSE(buttonHeld(ButtonStart));
  EXPECT_FALSE(buttonHeld(ButtonRight));
}

TEST_F(Buttons, ExtraButtonsFollowKeyZero) {
  keys[0] = 1;
  updateButtons();
  EXPECT_EQ(buttonHold[ButtonExtra1], 1);
  EXPECT_EQ(buttonHold[ButtonExtra2], 1);
  EXPECT_EQ(buttonHold[ButtonExtra3], 1);
}

TEST(Rumble, RequestsNeverShortenARumble) {
  rumbleFrames = 15;
  requestRumble(6);
  EXPECT_EQ(rumbleFrames, 15);
  rumbleFrames = 3;
  requestRumble(20);
  EXPECT_EQ(rumbleFrames, 20);
  rumbleFrames = 0;
}

TEST(Rumble, MotorRunsOneFrameLessThanTheRequestAndNothingWithoutADevice) {
  vibrationRequest = fakeIoctl;
  ioctlValues.clear();
  vibrationFd = 7;
  rumbleFrames = 0;
  requestRumble(2);
  for (int f = 0; f < 3; f++) updateVibration();
  EXPECT_EQ(ioctlValues, (std::vector<int>{0, 1, 1}));  // 0 = on, 1 = off

  ioctlValues.clear();
  requestRumble(6);
  for (int f = 0; f < 6; f++) updateVibration();
  EXPECT_EQ(ioctlValues, (std::vector<int>{0, 0, 0, 0, 0, 1}));

  ioctlValues.clear();
  vibrationFd = -1;
  requestRumble(5);
  for (int f = 0; f < 5; f++) updateVibration();
  closeVibration();
  EXPECT_TRUE(ioctlValues.empty());
  EXPECT_EQ(rumbleFrames, 0);
}

TEST(Rumble, ShutdownSwitchesTheMotorOff) {
  vibrationRequest = fakeIoctl;
  ioctlValues.clear();
  vibrationFd = ::open("/dev/null", 0);
  ASSERT_GT(vibrationFd, 0);
  closeVibration();
  EXPECT_EQ(ioctlValues, std::vector<int>{1});
  EXPECT_EQ(vibrationFd, -1);
}

TEST(Pacing, FastFramesWaitSlowFramesDoNot) {
  EXPECT_EQ(frameWait(1000, 1005, 1005), 20);
  EXPECT_EQ(frameWait(1000, 1024, 1024), 1);
  EXPECT_EQ(frameWait(1000, 1025, 1025), 0);
  EXPECT_EQ(frameWait(1000, 1030, 1030), 0);
  EXPECT_EQ(frameWait(1000, 1024, 1026), 0);  // the clock moved on before the sleep
  EXPECT_EQ(frameWait(0xFFFFFFF0u, 0xFFFFFFF5u, 0xFFFFFFF5u), 20);  // clock wraps
}

TEST(SaveDirectory, ComesFromHome) {
  EXPECT_EQ(buildSaveDirectory("/home/player"), "/home/player/.Quillbrine/");
  EXPECT_EQ(buildSaveDirectory(""), "./.Quillbrine/");
  EXPECT_EQ(buildSaveDirectory(nullptr), "./.Quillbrine/");
}

TEST(FrameTick, WrapsAfter119) {
  GameState = 999;  // a state that draws nothing
  frameTick = 118;
  runFrame();
  EXPECT_EQ(frameTick, 119);
  runFrame();
  EXPECT_EQ(frameTick, 0);
}

// Audio: the rules over a recording mixer.
std::vector<int> chunksPlayed;
std::vector<int> tracksPlayed;
int halts = 0;
int busyChannels = 0;
int recordChunk(int effect) {
  if (busyChannels >= 8) return -1;
  busyChannels++;
  chunksPlayed.push_back(effect);
  return busyChannels - 1;
}
int recordTrack(int track) {
  tracksPlayed.push_back(track);
  return 0;
}
void recordHalt() { halts++; }

class Audio : public ::testing::Test {
 protected:
  void SetUp() override {
    mixerPort = {recordChunk, recordTrack, recordHalt};
    chunksPlayed.clear();
    tracksPlayed.clear();
    halts = 0;
    busyChannels = 0;
    musicEnabled = 1;
    sfxEnabled = 1;
    currentTrack = NoTrack;
    soundTestIndex = 0;
  }
};

TEST_F(Audio, SameTrackIsNotRestartedAndStopKeepsTheCurrentTrack) {
  playMusic(InGame);
  playMusic(InGame);
  EXPECT_EQ(tracksPlayed, std::vector<int>{InGame});
  stopMusic();
  EXPECT_EQ(currentTrack, InGame);
  playMusic(InGame);  // halted, but the same track: nothing starts
  playMusic(Danger);
  playMusic(InGame);
  EXPECT_EQ(tracksPlayed, (std::vector<int>{InGame, Danger, InGame}));
}

TEST_F(Audio, MusicSwitchedOffSilencesEverythingUntilSwitchedOnWithTheMenuTrack) {
  playMusic(Menu);
  toggleMusic();
  EXPECT_EQ(musicEnabled, 0);
  EXPECT_EQ(currentTrack, NoTrack);
  playMusic(InGame);
  playMusic(Danger);
  EXPECT_EQ(tracksPlayed, std::vector<int>{Menu});
  EXPECT_EQ(currentTrack, NoTrack);
  toggleMusic();
  EXPECT_EQ(tracksPlayed, (std::vector<int>{Menu, Menu}));
  EXPECT_EQ(currentTrack, Menu);
}

TEST_F(Audio, EffectsOffAreSilentAndTheNinthEffectIsDropped) {
  toggleSfx();
  playSound(Click);
  EXPECT_TRUE(chunksPlayed.empty());
  toggleSfx();
  for (int i = 0; i < 9; i++) playSound(Hit);
  EXPECT_EQ(chunksPlayed.size(), 8u);
}

TEST_F(Audio, SoundTestWalksTheBankAndWraps) {
  for (int i = 0; i < 14; i++) {
    soundTestStep();
    busyChannels = 0;
  }
  std::vector<int> expected;
  for (int i = 0; i < 14; i++) expected.push_back(i % SoundEffectCount);
  EXPECT_EQ(chunksPlayed, expected);
  toggleSfx();
  soundTestStep();
  EXPECT_EQ(soundTestIndex, 3);  // advances with effects off
  EXPECT_EQ(chunksPlayed.size(), 14u);
}

}  // namespace
