// platform_test.cpp: buttons and their release timing, rumble, the vibration seam,
// frame pacing, the save directory, the audio rules and the video mode (scale, resizes).
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/frame.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/pacing.h"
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
    builtFor = desktopControls;
    desktopControls = false;  // the handheld's own joystick buttons (a desktop pad: pad_test)
  }
  void TearDown() override { desktopControls = builtFor; }
  bool builtFor = false;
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

// Display: the video mode comes from a stand-in that refuses sizes wider than it allows and,
// like SDL, lets go of the old surface before it tries the new size. A surface let go of is
// filled with a mark, so a later present into it shows.
constexpr uint16_t ReleasedMark = 0xDEAD;
std::vector<std::string> modesAsked;
std::vector<SDL_Surface*> surfacesMade;
SDL_Surface* liveSurface = nullptr;
int widestGranted = 1000;

SDL_Surface* fakeVideoMode(int width, int height, int bitsPerPixel, uint32_t flags) {
  modesAsked.push_back(std::to_string(width) + "x" + std::to_string(height));
  EXPECT_EQ(bitsPerPixel, 16);
  EXPECT_EQ(flags, uint32_t(SDL_HWSURFACE | SDL_DOUBLEBUF));  // the dummy driver is no desktop
  if (liveSurface) SDL_FillRect(liveSurface, nullptr, ReleasedMark);
  liveSurface = nullptr;
  if (width > widestGranted) return nullptr;
  liveSurface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 16, 0xF800, 0x07E0, 0x001F, 0);
  surfacesMade.push_back(liveSurface);
  return liveSurface;
}

uint16_t pixelAt(SDL_Surface* s, int x, int y) {
  return static_cast<const uint16_t*>(s->pixels)[y * (s->pitch / 2) + x];
}

// Whether every pixel of the surface is colour.
bool allPixels(SDL_Surface* s, uint16_t colour) {
  for (int y = 0; y < s->h; y++)
    for (int x = 0; x < s->w; x++)
      if (pixelAt(s, x, y) != colour) return false;
  return true;
}

class DisplayResize : public ::testing::Test {
 protected:
  void SetUp() override {
    // Flipping needs SDL's video subsystem, even onto a surface of our own.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    setVideoMode = fakeVideoMode;
    modesAsked.clear();
    widestGranted = 1000;
    screenWidth = 320;
    screenHeight = 240;
    for (uint16_t& p : frameBuffer) p = 0x1234;
  }
  void TearDown() override {
    liveSurface = nullptr;
    widestGranted = 0;
    openDisplay();  // leaves the display without a surface before they are all freed
    for (SDL_Surface* s : surfacesMade) SDL_FreeSurface(s);
    surfacesMade.clear();
    setVideoMode = SDL_SetVideoMode;
    screenWidth = 320;
    screenHeight = 240;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // Every surface let go of still holds the mark: nothing was presented into freed memory.
  bool releasedUntouched() {
    for (SDL_Surface* s : surfacesMade)
      if (s != liveSurface && !allPixels(s, ReleasedMark)) return false;
    return true;
  }
};

TEST_F(DisplayResize, RefusedSizeOpensThePreviousOneAgain) {
  ASSERT_TRUE(openDisplay());
  EXPECT_FALSE(resizeDisplay(46000, 46000));
  EXPECT_EQ(modesAsked, (std::vector<std::string>{"320x240", "46000x46000", "320x240"}));
  EXPECT_EQ(screenWidth, 320);
  EXPECT_EQ(screenHeight, 240);
  presentFrame();
  EXPECT_TRUE(releasedUntouched());
  ASSERT_NE(liveSurface, nullptr);
  EXPECT_TRUE(allPixels(liveSurface, 0x1234));
}

TEST_F(DisplayResize, WithoutAModeNothingIsPresentedUntilAResizeGetsOne) {
  ASSERT_TRUE(openDisplay());
  widestGranted = 0;  // neither the new size nor the old one can be had
  EXPECT_FALSE(resizeDisplay(640, 480));
  presentFrame();
  presentFrame();
  EXPECT_TRUE(releasedUntouched());

  widestGranted = 1000;
  frameBuffer[ScreenWidth * ScreenHeight - 1] = 0x0F0F;  // the bottom-right logical pixel
  EXPECT_TRUE(resizeDisplay(500, 300));
  EXPECT_EQ(modesAsked.back(), "500x300");
  EXPECT_EQ(screenWidth, 500);
  presentFrame();
  EXPECT_TRUE(releasedUntouched());
  // An uneven stretch still covers the whole surface, without borders.
  EXPECT_EQ(pixelAt(liveSurface, 0, 0), 0x1234);
  EXPECT_EQ(pixelAt(liveSurface, 499, 299), 0x0F0F);
  EXPECT_EQ(pixelAt(liveSurface, 496, 296), 0x1234);
}

TEST(WindowScale, OneToSixOrIgnored) {
  const struct {
    const char* text;
    int scale;
  } cases[] = {
      {nullptr, 1}, {"1", 1}, {"3", 3}, {"6", 6}, {"0", 0},  {"7", 0},   {"", 0},
      {"3x", 0},    {"x", 0}, {"-2", 0}, {"03", 0}, {" 3", 0}, {"3 ", 0}, {"12", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parseWindowScale(c.text), c.scale) << (c.text ? c.text : "(unset)");
}

TEST(WindowScale, OnlyADesktopWindowIsResizable) {
  const uint32_t handheld = 0x40000001;  // SDL_HWSURFACE | SDL_DOUBLEBUF
  EXPECT_EQ(videoModeFlags("fbcon"), handheld);
  EXPECT_EQ(videoModeFlags("dummy"), handheld);
  EXPECT_EQ(videoModeFlags(nullptr), handheld);
  EXPECT_EQ(videoModeFlags("x11"), handheld | SDL_RESIZABLE);
}

}  // namespace
