// gif.cpp: the headless runner's animated GIFs, written as the frames come: each picture
// goes out once the next frame shows it has ended (one frame of look-ahead merges runs of
// identical frames into one longer picture), so memory stays the same however long the run.
// The global palette holds the game's own colours (the two palettes, 32 colours) from the first
// frame; a frame with any other colour carries a local palette of its own. A run stopped by a
// signal removes the unfinished file. Delays alternate 2 and 3 hundredths, 40 frames a
// second on average. Builds without giflib (the handheld's and the Node build's runners) say so
// instead.
#include "gif.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/framebuffer.h"

#ifdef QB_GIF
#include <gif_lib.h>

namespace {

constexpr int PixelCount = ScreenWidth * ScreenHeight;
constexpr int LongestDelay = 65535;   // hundredths a GIF frame can hold

std::string gifPath;
int gifScale = 1;
GifFileType* gif = nullptr;
std::string failure;             // why the GIF cannot be finished; empty while all is well
std::vector<uint16_t> global;    // the global palette's colours, rising
std::vector<uint8_t> inGlobal;   // one flag per RGB565 value
FrameBuffer pending;             // the picture shown since frame pendingFirst
long pendingFirst = 0, pendingFrames = 0;
long framesAdded = 0;
bool fileMade = false;           // the file at gifPath is this run's
char unfinishedPath[PATH_MAX] = "";  // the file while it is being written, for a signal handler

// Hundredths from the first frame to the start of frame i: 0, 2, 5, 7, 10, ...
long timeOfFrame(long i) { return 5 * i / 2; }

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
  // giflib keeps a copy of a picture's own palette and drops it unfreed when the next picture
  // has none, so it is let go here, once the picture is written.
  if (gif->Image.ColorMap) {
    GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = nullptr;
  }
  return true;
}

// One picture shown for frames [first, first + frames), as one GIF image or, when longer than
// a GIF delay holds, several.
bool writeRun(const FrameBuffer pixels, long first, long frames) {
  bool own = false;
  for (int i = 0; i < PixelCount && !own; i++) own = !inGlobal[pixels[i]];
  std::vector<uint16_t> colours = global;
  ColorMapObject* local = nullptr;
  if (own) {
    colours = coloursOf(pixels);
    if (colours.size() > 256) {
      failure = "frame " + std::to_string(first) +
                " of the GIF has more than 256 colours, more than one GIF picture holds";
      return false;
    }
    local = paletteOf(colours);
  }
  long start = timeOfFrame(first);
  const long end = timeOfFrame(first + frames);
  bool ok = true;
  while (ok && start < end) {
    const int delay = int(std::min<long>(end - start, LongestDelay));
    ok = putImage(gif, pixels, colours, local, delay);
    start += delay;
  }
  GifFreeMapObject(local);
  if (!ok) failure = GifErrorString(gif->Error);
  return ok;
}

}  // namespace

bool gifWriterBuilt() { return true; }

void beginGif(const std::string& path, int scale) {
  gifPath = path;
  gifScale = scale;
  failure.clear();
  pendingFrames = 0;
  framesAdded = 0;
  // The file gets the mode the umask leaves (giflib's own open would make it 0600).
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int error = 0;
  fileMade = fd >= 0;
  if (fileMade && path.size() < sizeof unfinishedPath)
    std::memcpy(unfinishedPath, path.c_str(), path.size() + 1);
  gif = fd >= 0 ? EGifOpenFileHandle(fd, &error) : nullptr;
  if (!gif) {
    failure = fd >= 0 ? GifErrorString(error) : std::strerror(errno);
    if (fd >= 0) close(fd);
    return;
  }
  // The palettes are filled here: the file's global palette goes out now, before the game's
  // first frame fills them, and every frame of the game's colours must find them in it.
  fillPalettes();
  inGlobal.assign(65536, 0);
  global.clear();
  for (int i = 0; i < 16; i++)
    for (uint32_t colour : {basePalette[i], shadePalette[i]})
      if (!inGlobal[uint16_t(colour)]) {
        inGlobal[uint16_t(colour)] = 1;
        global.push_back(uint16_t(colour));
      }
  std::sort(global.begin(), global.end());
  EGifSetGifVersion(gif, true);
  ColorMapObject* globalMap = paletteOf(global);
  bool ok = EGifPutScreenDesc(gif, ScreenWidth * gifScale, ScreenHeight * gifScale, 8, 0,
                              globalMap) != GIF_ERROR;
  GifFreeMapObject(globalMap);
  // Played over and over, as GIFs for sharing are.
  const GifByteType loop[3] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
       EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_ERROR &&
       EGifPutExtensionBlock(gif, 3, loop) != GIF_ERROR &&
       EGifPutExtensionTrailer(gif) != GIF_ERROR;
  if (!ok) failure = GifErrorString(gif->Error);
}

void addGifFrame(const uint16_t* pixels) {
  if (!failure.empty()) return;
  if (pendingFrames > 0 && std::memcmp(pending, pixels, sizeof pending) == 0) {
    pendingFrames++;
    framesAdded++;
    return;
  }
  if (pendingFrames > 0 && !writeRun(pending, pendingFirst, pendingFrames)) return;
  std::memcpy(pending, pixels, sizeof pending);
  pendingFirst = framesAdded;
  pendingFrames = 1;
  framesAdded++;
}

bool finishGif(std::string& reason) {
  if (failure.empty() && pendingFrames > 0) writeRun(pending, pendingFirst, pendingFrames);
  pendingFrames = 0;
  int error = 0;
  if (gif && EGifCloseFile(gif, &error) == GIF_ERROR && failure.empty())
    failure = GifErrorString(error);
  gif = nullptr;
  unfinishedPath[0] = '\0';
  if (failure.empty()) return true;
  reason = failure;
  if (fileMade) std::remove(gifPath.c_str());  // no half-written GIF is left behind
  return false;
}

void removeUnfinishedGif() {
  if (unfinishedPath[0]) unlink(unfinishedPath);
}

#else

bool gifWriterBuilt() { return false; }
void removeUnfinishedGif() {}
void beginGif(const std::string&, int) {}
void addGifFrame(const uint16_t*) {}
bool finishGif(std::string& reason) {
  reason = "this runner was built without giflib";
  return false;
}

#endif
