// sound_worker.cpp: the game's own sound maker (tools/synth), built for a worker of the page,
// so the page makes its fifteen sounds while the credits show instead of downloading them.
// Each sound comes out as the bytes of the WAV file the desktop build writes into data/.
#include <emscripten.h>

#include <string>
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

static std::vector<unsigned char> made;  // the last sound's WAV bytes

extern "C" {
// Makes sound `index` and keeps its WAV bytes until the next call; returns their count, or
// 0 when the index is out of range.
EMSCRIPTEN_KEEPALIVE int webMakeSound(int index) {
  made.clear();
  if (index < 0 || index >= SoundCount) return 0;
  // The desktop's own WAV bytes, without a file system: the worker carries none.
  const std::string bytes = wavBytes(makers[index]());
  made.assign(bytes.begin(), bytes.end());
  return int(made.size());
}
EMSCRIPTEN_KEEPALIVE const unsigned char* webSoundBytes() { return made.data(); }
EMSCRIPTEN_KEEPALIVE int webSoundCount() { return SoundCount; }
}
