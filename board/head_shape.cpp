// head_shape.cpp: what libmicrohttpd's parser lets through and we refuse. It parses the head in
// place: each line's end (CR LF, or a lone CR or LF) becomes NULs and a value is read up to its
// first NUL, so "Content-Length: 0\0 37" is read as 0 and a bare CR starts a new line. The bytes
// between one field's value and the next field's name show what it cut: only spaces or tabs
// and the two NULs of a CR LF may be there.
#include "head_shape.h"

#include <cstring>

#include "config.h"

namespace {

// The characters of a field's name (RFC 9110's token).
bool nameCharacter(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return c && strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// From a line's last read byte to where the next starts: spaces or tabs, then the CR LF's two
// NULs, and nothing else. A value's own NUL leaves a third, a lone CR or LF only one.
bool lineEndsCleanly(const char* from, const char* next) {
  if (next < from + 2 || next - from > static_cast<long>(BoardHeadBytesMost)) return false;
  const char* end = next - 2;
  for (const char* p = from; p < end; p++)
    if (*p != ' ' && *p != '\t') return false;
  return end[0] == '\0' && end[1] == '\0';
}

}  // namespace

int headShape(const char* method, const char* uri, size_t rawSize, const char* version,
              const std::vector<HeadField>& fields) {
  if (!method || !uri || !version || uri <= method) return 400;
  // The target ends at the space before the protocol; a NUL in it ends it sooner.
  if (version != uri + rawSize + 1) return 400;
  const char* lineEnd = version + strlen(version);
  for (const HeadField& f : fields) {
    if (!f.name || !f.value || f.nameSize == 0) return 400;
    for (size_t i = 0; i < f.nameSize; i++)
      if (!nameCharacter(static_cast<unsigned char>(f.name[i]))) return 400;
    for (size_t i = 0; i < f.valueSize; i++) {
      unsigned char c = static_cast<unsigned char>(f.value[i]);
      if (c == 0 || c == '\r' || c == '\n' || (c < ' ' && c != '\t') || c == 0x7f) return 400;
    }
    // A folded line's value is copied elsewhere, so its field is not where the line was.
    if (!lineEndsCleanly(lineEnd, f.name)) return 400;
    if (f.value < f.name + f.nameSize + 1) return 400;
    for (const char* p = f.name + f.nameSize + 1; p < f.value; p++)
      if (*p != ' ' && *p != '\t') return 400;
    if (f.name[f.nameSize] != '\0' && f.name[f.nameSize] != ':') return 400;
    lineEnd = f.value + f.valueSize;
  }
  // The empty line closes the head: its CR LF follows the last line's.
  while (*lineEnd == ' ' || *lineEnd == '\t') lineEnd++;
  if (lineEnd[0] != '\0' || lineEnd[1] != '\0' || lineEnd[2] != '\0' || lineEnd[3] != '\0')
    return 400;
  size_t headBytes = static_cast<size_t>(lineEnd + 4 - method);
  return headBytes > BoardHeadBytesMost ? 431 : 0;
}
