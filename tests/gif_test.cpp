// gif_test.cpp: the runner's GIF writer on frames made here: the game's colours in the global
// palette and a local palette for a frame of other colours, identical frames merged with their
// delays added, whole-pixel scaling, the umask's file mode. (Its GIFs of real frames are checked
// with Pillow: tests/gif/.)
#ifdef QB_GIF
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>

#include "gfx/framebuffer.h"
#include "gif.h"

namespace {

TEST(GifWriter, LocalPalettesMergedRunsAndScaling) {
  std::string pattern = "/tmp/qb-gif-XXXXXX";
  const std::string dir = mkdtemp(&pattern[0]);
  const std::string path = dir + "/frames.gif";
  // Two pictures of 200 colours each, 400 between them; the second shown three frames.
  static FrameBuffer first, second;
  for (int i = 0; i < ScreenWidth * ScreenHeight; i++) {
    first[i] = uint16_t((i % 200) * 97);
    second[i] = uint16_t((200 + i % 200) * 97);
  }
  beginGif(path, 2);
  addGifFrame(first);
  addGifFrame(second);
  addGifFrame(second);
  addGifFrame(second);
  std::string reason;
  ASSERT_TRUE(finishGif(reason)) << reason;

  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, 320);
  EXPECT_EQ(gif->SHeight, 240);
  ASSERT_EQ(gif->ImageCount, 2);
  const int delays[2] = {2, 3 + 2 + 3};  // frames 0 | 1, 2, 3: 0-2, 2-10 hundredths
  const FrameBuffer* pictures[2] = {&first, &second};
  for (int n = 0; n < 2; n++) {
    SCOPED_TRACE(n);
    const SavedImage& image = gif->SavedImages[n];
    ASSERT_NE(image.ImageDesc.ColorMap, nullptr);
    GraphicsControlBlock control;
    DGifSavedExtensionToGCB(gif, n, &control);
    EXPECT_EQ(control.DelayTime, delays[n]);
    int wrong = 0;
    for (int y = 0; y < 240; y++)
      for (int x = 0; x < 320; x++) {
        const GifColorType c = image.ImageDesc.ColorMap->Colors[image.RasterBits[y * 320 + x]];
        const Rgb8 want = rgbOf565((*pictures[n])[(y / 2) * ScreenWidth + x / 2]);
        if (c.Red != want.r || c.Green != want.g || c.Blue != want.b) wrong++;
      }
    EXPECT_EQ(wrong, 0);
  }
  DGifCloseFile(gif, &error);
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(GifWriter, GameColoursShareTheGlobalPaletteAndTheFileTakesTheUmasksMode) {
  std::string pattern = "/tmp/qb-gif-XXXXXX";
  const std::string dir = mkdtemp(&pattern[0]);
  const std::string path = dir + "/game.gif";
  // The runner starts its GIF before the game fills its palettes.
  for (int i = 0; i < 16; i++) basePalette[i] = shadePalette[i] = 0;
  const mode_t before = umask(027);
  beginGif(path, 1);
  umask(before);
  fillPalettes();
  static FrameBuffer picture;
  for (int i = 0; i < ScreenWidth * ScreenHeight; i++)
    picture[i] = uint16_t((i / 7) % 2 ? basePalette[i % 16] : shadePalette[i % 16]);
  addGifFrame(picture);
  std::string reason;
  ASSERT_TRUE(finishGif(reason)) << reason;
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_NE(gif->SColorMap, nullptr);
  // Both palettes' colours from the first frame (the shades are base colours: 16 in all).
  std::set<uint16_t> inMap;
  for (int i = 0; i < gif->SColorMap->ColorCount; i++) {
    const GifColorType c = gif->SColorMap->Colors[i];
    inMap.insert(uint16_t((c.Red >> 3) << 11 | (c.Green >> 2) << 5 | c.Blue >> 3));
  }
  for (int i = 0; i < 16; i++) {
    EXPECT_TRUE(inMap.count(uint16_t(basePalette[i]))) << "base colour " << i;
    EXPECT_TRUE(inMap.count(uint16_t(shadePalette[i]))) << "shade colour " << i;
  }
  ASSERT_EQ(gif->ImageCount, 1);
  EXPECT_EQ(gif->SavedImages[0].ImageDesc.ColorMap, nullptr) << "a local palette for game colours";
  DGifCloseFile(gif, &error);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
#endif
