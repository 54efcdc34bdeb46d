// desktop_rand_check.cpp: the browser build's rand() sequence against this machine's glibc
// rand(), for many seeds (0, 1, the edges of the signed range and a spread between).
#include <cstdio>
#include <cstdlib>

#include "platform/web_random.h"

int main() {
  unsigned seeds[2000];
  int count = 0;
  const unsigned edges[] = {0u, 1u, 2u, 7u, 127773u, 2147483646u, 2147483647u, 2147483648u,
                            4294967295u, 4294967294u};
  for (unsigned s : edges) seeds[count++] = s;
  for (unsigned s = 3; count < 2000; s = s * 2654435761u + 12345u) seeds[count++] = s;
  long checked = 0;
  for (int i = 0; i < count; i++) {
    std::srand(seeds[i]);
    seedDesktopRand(seeds[i]);
    int draws = i < 20 ? 100000 : 1000;
    for (int n = 0; n < draws; n++) {
      int want = std::rand(), got = drawDesktopRand();
      if (want != got) {
        std::printf("seed %u draw %d: glibc %d, ours %d\n", seeds[i], n, want, got);
        return 1;
      }
      checked++;
    }
  }
  std::printf("desktop rand: %ld draws over %d seeds agree with the C library\n", checked, count);
  return 0;
}
