// zlib_stored.cpp: a zlib stream of stored deflate blocks and the PNG CRC, enough for the
// headless runner's pictures in its Node build. Level is ignored: nothing is compressed.
#include "zlib.h"

static const uLong BlockMax = 65535;

extern "C" uLong compressBound(uLong sourceLen) {
  return 2 + sourceLen + 5 * (sourceLen / BlockMax + 1) + 4;
}

extern "C" int compress2(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen,
                         int) {
  if (*destLen < compressBound(sourceLen)) return -5;  // Z_BUF_ERROR
  uLong at = 0;
  dest[at++] = 0x78;  // deflate, 32K window
  dest[at++] = 0x01;  // no dictionary; 0x7801 is a multiple of 31
  uLong left = sourceLen, from = 0;
  do {
    uLong n = left < BlockMax ? left : BlockMax;
    dest[at++] = n == left ? 1 : 0;  // last block?
    dest[at++] = Bytef(n);
    dest[at++] = Bytef(n >> 8);
    dest[at++] = Bytef(~n);
    dest[at++] = Bytef(~n >> 8);
    for (uLong i = 0; i < n; i++) dest[at++] = source[from + i];
    from += n;
    left -= n;
  } while (left > 0);
  // Adler-32 of the uncompressed bytes.
  uLong a = 1, b = 0;
  for (uLong i = 0; i < sourceLen; i++) {
    a = (a + source[i]) % 65521;
    b = (b + a) % 65521;
  }
  uLong adler = (b << 16) | a;
  for (int s = 24; s >= 0; s -= 8) dest[at++] = Bytef(adler >> s);
  *destLen = at;
  return 0;
}

extern "C" uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  crc = ~crc & 0xffffffffUL;
  for (uInt i = 0; i < len; i++) {
    crc ^= buf[i];
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xedb88320UL & (0UL - (crc & 1)));
  }
  return ~crc & 0xffffffffUL;
}
