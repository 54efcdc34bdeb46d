// png.cpp: the PNG writer (one IDAT, zlib at its best compression, filter 0 on every row).
#include "gfx/png.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "gfx/framebuffer.h"

// Writes w x h pixels given as filtered RGB rows (a 0 before each row's bytes).
static bool writeRows(const std::string& path, int w, int h, const std::vector<uint8_t>& raw) {
  // compressBound gives the worst-case size, so packed starts large enough for this input;
  // compress2 then puts the real length into packedSize, and the resize cuts the unused tail.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
  packed.resize(packedSize);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(v >> s));
  };
  // The length field counts only the body, while the CRC covers the four kind letters and the
  // body, so start is taken after the length has been written.
  auto chunk = [&](const char* kind, const std::vector<uint8_t>& body) {
    put32(uint32_t(body.size()));
    size_t start = png.size();
    png.insert(png.end(), kind, kind + 4);
    png.insert(png.end(), body.begin(), body.end());
    put32(uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
  };
  std::vector<uint8_t> header;
  for (uint32_t v : {uint32_t(w), uint32_t(h)})
    for (int s = 24; s >= 0; s -= 8) header.push_back(uint8_t(v >> s));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // The file is closed even after a short write, and the result of fclose counts too, since
  // buffered bytes may be written out only then.
  bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && written;
}

bool writePicturePng(const std::string& path, const uint16_t* pixels, int scale) {
  const int w = ScreenWidth * scale, h = ScreenHeight * scale;
  std::vector<uint8_t> raw;
  raw.reserve(size_t(h) * size_t(1 + 3 * w));
  for (int y = 0; y < h; y++) {
    raw.push_back(0);
    for (int x = 0; x < w; x++) {
      // Integer division repeats each source pixel: at scale 2, x = 2 and x = 3 both read column
      // 1, and rows repeat likewise.
      const Rgb8 c = rgbOf565(pixels[(y / scale) * ScreenWidth + x / scale]);
      raw.insert(raw.end(), {c.r, c.g, c.b});
    }
  }
  return writeRows(path, w, h, raw);
}

bool writeWindowPng(const std::string& path, const uint8_t* pixels, int pitch, int width,
                    int height) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t(height) * size_t(1 + 3 * width));
  for (int y = 0; y < height; y++) {
    raw.push_back(0);
    // The pitch is in bytes, so the row is found before the cast to 16-bit pixels; padding past
    // width is not read.
    const uint16_t* row = reinterpret_cast<const uint16_t*>(pixels + size_t(y) * size_t(pitch));
    for (int x = 0; x < width; x++) {
      const Rgb8 c = rgbOf565(row[x]);
      raw.insert(raw.end(), {c.r, c.g, c.b});
    }
  }
  return writeRows(path, width, height, raw);
}
