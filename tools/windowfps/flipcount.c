/* flipcount.c: preloaded into the game by measure.sh: counts the frames it presents
   (SDL_Flip) and prints the rate every five seconds on stderr. The game itself is unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

/* The start of SDL 1.2's SDL_Surface, enough to read the window's size. */
struct SDL_Surface {
  unsigned int flags;
  void* format;
  int w, h;
};

static double seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int SDL_Flip(struct SDL_Surface* screen) {
  static int (*flip)(struct SDL_Surface*);
  static double start;
  static int frames;
  if (!flip) {
    *(void**)&flip = dlsym(RTLD_NEXT, "SDL_Flip");
    start = seconds();
  }
  int result = flip(screen);
  frames++;
  double now = seconds();
  if (now - start >= 5.0) {
    fprintf(stderr, "flipcount: %.1f frames a second at %d x %d\n", frames / (now - start),
            screen->w, screen->h);
    frames = 0;
    start = now;
  }
  return result;
}
