/* zlib.h: the three zlib calls the headless runner's PNG writer makes, for its Node build,
   where no zlib is at hand. Streams are stored (uncompressed) deflate blocks. */
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
typedef unsigned char Bytef;
typedef unsigned int uInt;
typedef unsigned long uLong;
typedef unsigned long uLongf;
uLong compressBound(uLong sourceLen);
int compress2(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level);
uLong crc32(uLong crc, const Bytef* buf, uInt len);
#ifdef __cplusplus
}
#endif
