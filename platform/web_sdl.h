// web_sdl.h: declarations the browser build forces into every file: the SDL 1.2 calls that
// Emscripten's SDL headers lack, and the browser's key array.
#pragma once
#include <SDL.h>

#ifdef __cplusplus
extern "C" {
#endif
// SDL 1.2's key array; the browser build's points at webKeys.
Uint8* SDL_GetKeyState(int* numkeys);
#ifdef __cplusplus
}
#endif
