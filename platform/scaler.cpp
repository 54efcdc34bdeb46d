// scaler.cpp: presentation at any window size. SDL_SoftStretch steps through the picture
// pixel by pixel for every row of the window, which at 3840 x 2160 costs more than a frame;
// here the same nearest-neighbour choice of source pixels is worked out once per window size,
// each picture row is widened once, and every window row it covers is a plain copy of it.
#include "platform/scaler.h"

#include <cstring>
#include <vector>

#include "gfx/framebuffer.h"

namespace {

// Which source pixel each of count target pixels shows, stepping as SDL_SoftStretch does:
// a 16.16 fixed-point position that moves on by (source << 16) / count per target pixel and
// takes the next source pixel each time it reaches a whole one. Its step is rounded down, so
// a window of whole multiples is not made of equal blocks (at 3 x, every so often four target
// pixels show one source pixel), and these maps keep exactly that.
std::vector<int> stepMap(int source, int count) {
  std::vector<int> map(size_t(count > 0 ? count : 0));
  const int step = (source << 16) / count;
  int position = 0x10000;
  int pixel = -1;
  for (int i = 0; i < count; i++) {
    while (position >= 0x10000) {
      pixel++;
      position -= 0x10000;
    }
    map[size_t(i)] = pixel;
    position += step;
  }
  return map;
}

int mappedWidth = 0, mappedHeight = 0;
std::vector<int> columnSource;     // picture column of each window column
std::vector<int> rowSource;        // picture row of each window row
std::vector<uint16_t> wideRow;     // one picture row widened to the window

void mapWindow(int width, int height) {
  if (width == mappedWidth && height == mappedHeight) return;
  columnSource = stepMap(ScreenWidth, width);
  rowSource = stepMap(ScreenHeight, height);
  wideRow.assign(size_t(width), 0);
  mappedWidth = width;
  mappedHeight = height;
}

}  // namespace

void stretchPicture(const uint16_t* picture, uint8_t* pixels, int pitch, int width, int height) {
  if (width <= 0 || height <= 0) return;
  mapWindow(width, height);
  const size_t rowBytes = size_t(width) * sizeof(uint16_t);
  uint16_t* wide = wideRow.data();
  const int* columns = columnSource.data();
  int widened = -1;
  for (int y = 0; y < height; y++) {
    const int source = rowSource[size_t(y)];
    if (source != widened) {
      const uint16_t* from = picture + source * ScreenWidth;
      for (int x = 0; x < width; x++) wide[x] = from[columns[x]];
      widened = source;
    }
    std::memcpy(pixels + size_t(y) * size_t(pitch), wide, rowBytes);
  }
}
