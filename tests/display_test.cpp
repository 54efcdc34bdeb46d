// display_test.cpp: the presentation of the frame buffer. At 320 x 240 the doubling path, and
// at every other size the stretch of platform/scaler.cpp, must put exactly the bytes on the
// video surface that SDL_SoftStretch puts there, on random pictures and on real game frames.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/frame.h"
#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/input.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/screens.h"
#include "sea/ships.h"
#include "world/level.h"

#include "fresh_game.h"
#include "input_sources.h"

namespace {

// The visible bytes of a surface, row by row (the padding past each row left out).
std::vector<uint8_t> visibleBytes(SDL_Surface* surface) {
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  std::vector<uint8_t> bytes;
  const size_t row = size_t(surface->w) * surface->format->BytesPerPixel;
  for (int y = 0; y < surface->h; y++) {
    const uint8_t* start = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
    bytes.insert(bytes.end(), start, start + row);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return bytes;
}

// What SDL_SoftStretch makes of the frame buffer on a 16-bit surface of the given size.
std::vector<uint8_t> softStretched(int width, int height) {
  SDL_Surface* wrapper = SDL_CreateRGBSurfaceFrom(frameBuffer, ScreenWidth, ScreenHeight, 16,
                                                  ScreenWidth * 2, 0, 0, 0, 0);
  SDL_Surface* target =
      SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 16, 0xF800, 0x07E0, 0x001F, 0);
  EXPECT_TRUE(wrapper && target);
  std::vector<uint8_t> bytes;
  if (wrapper && target) {
    EXPECT_EQ(SDL_SoftStretch(wrapper, nullptr, target, nullptr), 0);
    bytes = visibleBytes(target);
  }
  SDL_FreeSurface(target);
  SDL_FreeSurface(wrapper);
  return bytes;
}

// Presents the frame buffer as the game does; true when the screen holds the same bytes
// as a SDL_SoftStretch of it.
bool presentsLikeSoftStretch() {
  presentFrame();
  SDL_Surface* screen = SDL_GetVideoSurface();
  return screen && visibleBytes(screen) == softStretched(screen->w, screen->h);
}

void fillRandomPicture(std::mt19937& random) {
  for (uint16_t& p : frameBuffer) p = uint16_t(random());
}

class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    screenWidth = 320;
    screenHeight = 240;
    ASSERT_TRUE(openDisplay());
    SDL_Surface* screen = SDL_GetVideoSurface();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->format->BitsPerPixel, 16);
  }
  void TearDown() override {
    screenWidth = 320;
    screenHeight = 240;
    openDisplay();
  }
};

TEST_F(Display, DoubledPicturesAreTheBytesOfSoftStretch) {
  std::mt19937 random(13);
  for (int picture = 0; picture < 20; picture++) {
    fillRandomPicture(random);
    ASSERT_TRUE(presentsLikeSoftStretch()) << "random picture " << picture;
  }
  // Every pixel of the screen is written, whatever was there before.
  std::memset(frameBuffer, 0xFF, sizeof frameBuffer);
  ASSERT_TRUE(presentsLikeSoftStretch());
  std::memset(frameBuffer, 0, sizeof frameBuffer);
  ASSERT_TRUE(presentsLikeSoftStretch());
}

// Whole multiples (SDL's rounded-down step makes uneven blocks of those too: 3 x, 12 x, 24 x 18),
// uneven and odd sizes, sizes below the picture's, and a size met again after another.
TEST_F(Display, EverySizeIsTheBytesOfSoftStretch) {
  std::mt19937 random(5);
  const int sizes[][2] = {{640, 480},   {480, 360},   {1920, 1440}, {3840, 2160}, {500, 300},
                          {321, 240},   {320, 241},   {161, 121},   {160, 120},   {159, 119},
                          {1366, 768},  {2561, 1441}, {1001, 999},  {100, 75},    {7, 5},
                          {1, 1},       {480, 360}};
  for (const auto& size : sizes) {
    ASSERT_TRUE(resizeDisplay(size[0], size[1]));
    ASSERT_EQ(SDL_GetVideoSurface()->w, size[0]);
    for (int picture = 0; picture < 2; picture++) {
      fillRandomPicture(random);
      EXPECT_TRUE(presentsLikeSoftStretch()) << size[0] << " x " << size[1];
    }
  }
}

uint8_t keys[SDLK_LAST];
int framesCompared = 0;
int seaFramesCompared = 0;
bool allAlike = true;

// Stands in for presentFrame in the game's frame: presents and compares every third frame,
// in turn on the doubled window and on an uneven one.
void presentAndCompare() {
  static int calls = 0;
  if (calls++ % 3 != 0) return;
  if (calls % 2 == 0) resizeDisplay(320, 240);
  else resizeDisplay(333, 247);
  framesCompared++;
  if (GameState == AtSea) seaFramesCompared++;
  if (!presentsLikeSoftStretch()) allAlike = false;
}

TEST_F(Display, RealGameFramesAreTheBytesOfSoftStretch) {
  const std::string home = freshgame::powerOn(keys, "display");
  std::srand(11);
  presentHook = presentAndCompare;
  // The autopilot reaches the sea after the credits and the instructions, and plays on.
  for (long frame = 0; frame < 3000 && allAlike; frame++) {
    std::memset(keys, 0, sizeof keys);
    headlessInputSource("autopilot", frame, keys);
    runFrame();
  }
  presentHook = [] {};
  clearLevel();
  releaseAudio();
  GameState = Startup;
  std::system(("rm -rf '" + home + "'").c_str());
  EXPECT_TRUE(allAlike) << "frame " << framesCompared << " differs";
  EXPECT_GT(seaFramesCompared, 300);
}

}  // namespace
