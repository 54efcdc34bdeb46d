// sound_worker.cpp: the game's own sound maker (tools/synth), built for a worker of the page,
// so the page makes its fifteen sounds while the credits show instead of downloading them.
// Each sound comes out as the bytes of the WAV file the desktop build writes into data/.
#include <emscripten.h>

#include <cstdio>
#include <vector>

#include "tools/synth/sounds.h"

// The game's sound bank in index order, then its three music tracks, as the desktop's
// data/ holds them (see web/sounds.js for their names).
static Sound (*const makers[])() = {
  makeBeep,           // beep.wav
  makeClick,          // click.wav
  makeShoot,          // shoot.wav
  makeMiss,           // miss.wav
  makeHit,            // hit.wav
  makeWhirl,          // whirl.wav
  makeGameOver,       // gameover.wav
  makeMoney,          // money.wav
  makeNextLevel,      // nextlevel.wav
  makeTalk1,          // talk1.wav
  makeTalk2,          // talk2.wav
  makeTalk3,          // talk3.wav
  makeMenuMusic,      // menu.wav
  makeInGameMusic,    // ingame.wav
  makeDangerMusic,    // danger.wav
};
constexpr int SoundCount = int(sizeof makers / sizeof makers[0]);
static_assert(SoundCount == 15, "twelve effects and three tracks");

static std::vector<unsigned char> wavBytes;

extern "C" {
// Makes sound `index` and keeps its WAV bytes until the next call; returns their count, or
// 0 when the index is out of range or the file could not be written.
EMSCRIPTEN_KEEPALIVE int webMakeSound(int index) {
  wavBytes.clear();
  if (index < 0 || index >= SoundCount) return 0;
  // The desktop's own writer, into the worker's in-memory file system.
  const char* path = "/sound.wav";
  if (!writeWav(path, makers[index]())) return 0;
  FILE* file = std::fopen(path, "rb");
  if (!file) return 0;
  unsigned char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) wavBytes.insert(wavBytes.end(), chunk, chunk + n);
  std::fclose(file);
  std::remove(path);
  return int(wavBytes.size());
}
EMSCRIPTEN_KEEPALIVE const unsigned char* webSoundBytes() { return wavBytes.data(); }
EMSCRIPTEN_KEEPALIVE int webSoundCount() { return SoundCount; }
}
