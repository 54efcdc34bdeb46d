/* pad_shim.c: a pad beneath SDL for the pad test. Preloaded into the real game, it answers
 * SDL 1.2's joystick calls from a script (QB_PAD_SCRIPT) of timed lines, milliseconds from the
 * game's first joystick call:
 *   T plug | T pull | T button N 0|1 | T hat BITS | T axis N VALUE | T key F9 | T quit
 * As with SDL 1.2 on Linux, a pulled pad's handle stays open and keeps reading its last state:
 * only the count and the name (none) show it is gone. One plugged in starts with nothing
 * pressed. "key F9" and "quit" push those events, so the game saves its replay and ends by its
 * own ways. */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MOST_LINES 256

static struct {
  Uint32 at;
  char what[16];
  int a, b;
} script[MOST_LINES];
static int lines = -1, next = 0;
static Uint32 start;
static int plugged, open0, button[32], hat, axis[8];
static SDL_Joystick* const handle = (SDL_Joystick*)&plugged;

static void readScript(void) {
  const char* path = getenv("QB_PAD_SCRIPT");
  FILE* f = path ? fopen(path, "r") : NULL;
  char line[128];
  lines = 0;
  start = SDL_GetTicks();
  if (!f) return;
  while (lines < MOST_LINES && fgets(line, sizeof line, f)) {
    script[lines].a = script[lines].b = 0;
    if (sscanf(line, "%u %15s %d %d", &script[lines].at, script[lines].what, &script[lines].a,
               &script[lines].b) >= 2)
      lines++;
  }
  fclose(f);
}

static void push(SDL_Event* event) {
  if (SDL_PushEvent(event) != 0) fprintf(stderr, "pad_shim: event not pushed\n");
}

/* Plays every line whose time has come. */
static void play(void) {
  if (lines < 0) readScript();
  while (next < lines && SDL_GetTicks() - start >= script[next].at) {
    const char* what = script[next].what;
    int a = script[next].a, b = script[next].b;
    SDL_Event event;
    memset(&event, 0, sizeof event);
    if (strcmp(what, "plug") == 0) {
      plugged = 1;
      memset(button, 0, sizeof button);
      memset(axis, 0, sizeof axis);
      hat = 0;
    } else if (strcmp(what, "pull") == 0) {
      plugged = 0;
    } else if (strcmp(what, "button") == 0 && a >= 0 && a < 32) {
      button[a] = b;
    } else if (strcmp(what, "hat") == 0) {
      hat = a;
    } else if (strcmp(what, "axis") == 0 && a >= 0 && a < 8) {
      axis[a] = b;
    } else if (strcmp(what, "key") == 0) {
      event.type = SDL_KEYDOWN;
      event.key.keysym.sym = SDLK_F9;
      push(&event);
    } else if (strcmp(what, "quit") == 0) {
      event.type = SDL_QUIT;
      push(&event);
    }
    next++;
  }
}

int SDL_NumJoysticks(void) {
  play();
  return plugged;
}
const char* SDL_JoystickName(int index) { return plugged && index == 0 ? "Script Pad" : NULL; }
SDL_Joystick* SDL_JoystickOpen(int index) {
  if (!plugged || index != 0) return NULL;
  open0 = 1;
  return handle;
}
int SDL_JoystickOpened(int index) { return index == 0 && open0; }
void SDL_JoystickClose(SDL_Joystick* j) {
  if (j == handle) open0 = 0;
}
void SDL_JoystickUpdate(void) { play(); }
int SDL_JoystickNumButtons(SDL_Joystick* j) { return j == handle && open0 ? 11 : -1; }
int SDL_JoystickNumHats(SDL_Joystick* j) { return j == handle && open0 ? 1 : -1; }
int SDL_JoystickNumAxes(SDL_Joystick* j) { return j == handle && open0 ? 6 : -1; }
Uint8 SDL_JoystickGetButton(SDL_Joystick* j, int i) {
  return j == handle && open0 && i >= 0 && i < 32 ? (Uint8)button[i] : 0;
}
Uint8 SDL_JoystickGetHat(SDL_Joystick* j, int i) {
  return j == handle && open0 && i == 0 ? (Uint8)hat : 0;
}
Sint16 SDL_JoystickGetAxis(SDL_Joystick* j, int i) {
  return j == handle && open0 && i >= 0 && i < 8 ? (Sint16)axis[i] : 0;
}
