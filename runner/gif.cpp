// gif.cpp: the headless runner's animated GIFs. Frames are kept compressed until the end, when
// their colours are known: one global palette when all of them use at most 256 colours, a
// local one per frame otherwise. Runs of identical frames become one longer frame; delays
// alternate 2 and 3 hundredths, 40 frames a second on average. Builds without giflib (the
// handheld's and the Node build's runners) say so instead.
#include "gif.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/framebuffer.h"

#ifdef QB_GIF
#include <gif_lib.h>
#include <zlib.h>

namespace {

constexpr int PixelCount = ScreenWidth * ScreenHeight;
constexpr int LongestDelay = 65535;   // hundredths a GIF frame can hold

// A run of identical frames, its picture packed with zlib.
struct Run {
  std::vector<uint8_t> packed;
  long firstFrame;   // counted from the GIF's first frame
  long frames;
};

std::string gifPath;
int gifScale = 1;
std::vector<Run> runs;
FrameBuffer previous;
long framesAdded = 0;
std::vector<uint8_t> coloursUsed;   // one flag per RGB565 value
int colourCount = 0;

// Hundredths from the first frame to the start of frame i: 0, 2, 5, 7, 10, ...
long timeOfFrame(long i) { return 5 * i / 2; }

void unpack(const Run& run, FrameBuffer pixels) {
  uLongf size = sizeof(FrameBuffer);
  uncompress(reinterpret_cast<Bytef*>(pixels), &size, run.packed.data(), uLong(run.packed.size()));
}

// The palette of a set of colours: the colours in rising order, padded to a power of two.
ColorMapObject* paletteOf(const std::vector<uint16_t>& colours) {
  int size = 2;
  while (size < int(colours.size())) size *= 2;
  ColorMapObject* map = GifMakeMapObject(size, nullptr);
  if (!map) return nullptr;
  for (int i = 0; i < size; i++) {
    const Rgb8 c = rgbOf565(i < int(colours.size()) ? colours[size_t(i)] : 0);
    map->Colors[i] = {c.r, c.g, c.b};
  }
  return map;
}

std::vector<uint16_t> coloursOf(const FrameBuffer pixels) {
  std::vector<uint16_t> colours(pixels, pixels + PixelCount);
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  return colours;
}

bool putImage(GifFileType* gif, const FrameBuffer pixels, const std::vector<uint16_t>& colours,
              ColorMapObject* local, int delay) {
  GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, delay, NO_TRANSPARENT_COLOR};
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  const int w = ScreenWidth * gifScale, h = ScreenHeight * gifScale;
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR ||
      EGifPutImageDesc(gif, 0, 0, w, h, false, local) == GIF_ERROR)
    return false;
  static uint8_t indexOf[65536];
  for (size_t i = 0; i < colours.size(); i++) indexOf[colours[i]] = uint8_t(i);
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++)
      line[size_t(x)] = indexOf[pixels[(y / gifScale) * ScreenWidth + x / gifScale]];
    if (EGifPutLine(gif, line.data(), w) == GIF_ERROR) return false;
  }
  return true;
}

}  // namespace

bool gifWriterBuilt() { return true; }

void beginGif(const std::string& path, int scale) {
  gifPath = path;
  gifScale = scale;
  runs.clear();
  framesAdded = 0;
  coloursUsed.assign(65536, 0);
  colourCount = 0;
}

void addGifFrame(const uint16_t* pixels) {
  if (!runs.empty() && std::memcmp(previous, pixels, sizeof previous) == 0) {
    runs.back().frames++;
    framesAdded++;
    return;
  }
  std::memcpy(previous, pixels, sizeof previous);
  for (int i = 0; i < PixelCount; i++)
    if (!coloursUsed[pixels[i]]) {
      coloursUsed[pixels[i]] = 1;
      colourCount++;
    }
  Run run{{}, framesAdded, 1};
  uLongf size = compressBound(sizeof previous);
  run.packed.resize(size);
  compress2(run.packed.data(), &size, reinterpret_cast<const Bytef*>(previous), sizeof previous, 1);
  run.packed.resize(size);
  runs.push_back(std::move(run));
  framesAdded++;
}

bool finishGif(std::string& reason) {
  std::vector<uint16_t> global;
  if (colourCount <= 256)
    for (int c = 0; c < 65536; c++)
      if (coloursUsed[size_t(c)]) global.push_back(uint16_t(c));
  int error = 0;
  GifFileType* gif = EGifOpenFileName(gifPath.c_str(), false, &error);
  if (!gif) {
    reason = GifErrorString(error);
    return false;
  }
  EGifSetGifVersion(gif, true);
  ColorMapObject* globalMap = global.empty() ? nullptr : paletteOf(global);
  bool ok = EGifPutScreenDesc(gif, ScreenWidth * gifScale, ScreenHeight * gifScale, 8, 0,
                              globalMap) != GIF_ERROR;
  GifFreeMapObject(globalMap);
  // Played over and over, as GIFs for sharing are.
  const GifByteType loop[3] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
       EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_ERROR &&
       EGifPutExtensionBlock(gif, 3, loop) != GIF_ERROR &&
       EGifPutExtensionTrailer(gif) != GIF_ERROR;
  for (const Run& run : runs) {
    if (!ok) break;
    FrameBuffer pixels;
    unpack(run, pixels);
    std::vector<uint16_t> colours = global;
    ColorMapObject* local = nullptr;
    if (global.empty()) {
      colours = coloursOf(pixels);
      if (colours.size() > 256) {
        reason = "frame " + std::to_string(run.firstFrame) +
                 " of the GIF has more than 256 colours, more than one GIF picture holds";
        EGifCloseFile(gif, &error);
        return false;
      }
      local = paletteOf(colours);
    }
    // A run longer than a GIF delay holds is split into pictures of the longest delay.
    long start = timeOfFrame(run.firstFrame);
    const long end = timeOfFrame(run.firstFrame + run.frames);
    while (ok && start < end) {
      const int delay = int(std::min<long>(end - start, LongestDelay));
      ok = putImage(gif, pixels, colours, local, delay);
      start += delay;
    }
    GifFreeMapObject(local);
  }
  if (!ok) reason = GifErrorString(gif->Error);
  if (EGifCloseFile(gif, &error) == GIF_ERROR && ok) {
    reason = GifErrorString(error);
    ok = false;
  }
  runs.clear();
  return ok;
}

#else

bool gifWriterBuilt() { return false; }
void beginGif(const std::string&, int) {}
void addGifFrame(const uint16_t*) {}
bool finishGif(std::string& reason) {
  reason = "this runner was built without giflib";
  return false;
}

#endif
