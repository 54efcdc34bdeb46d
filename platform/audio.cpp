// audio.cpp: sound bank, music tracks and their play rules, over SDL_mixer.
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/data_folder.h"
#include "platform/random.h"
#include "platform/soundview.h"
#include "platform/wavcheck.h"

int musicEnabled = 1;
int sfxEnabled = 1;
int currentTrack = NoTrack;
int soundTestIndex = 0;
bool soundWanted = true;

// File names, each looked for in the data folders (findSoundFiles).
static const std::string soundFiles[SoundEffectCount] = {
    "beep.wav",     "click.wav", "shoot.wav",     "miss.wav",  "hit.wav",   "whirl.wav",
    "gameover.wav", "money.wav", "nextlevel.wav", "talk1.wav", "talk2.wav", "talk3.wav"};
static const std::string musicFiles[MusicTrackCount] = {"menu.wav", "ingame.wav", "danger.wav"};

static Mix_Chunk* bank[SoundEffectCount] = {};
static Mix_Music* music[MusicTrackCount] = {};

static int mixerPlayChunk(int effect) { return Mix_PlayChannel(-1, bank[effect], 0); }
static int mixerPlayTrack(int track) { return Mix_PlayMusic(music[track], -1); }
static void mixerHalt() { Mix_HaltMusic(); }
MixerPort mixerPort = {mixerPlayChunk, mixerPlayTrack, mixerHalt};

#ifdef __EMSCRIPTEN__
// The page makes its sounds itself (web/sounds.js): no file is there to check, and the
// browser's stand-in mixer (web_sdl.cpp) takes each name and plays the sound once it is made.
static Mix_Chunk* loadEffect(const char* path) {
  SDL_RWops* stream = SDL_RWFromFile(path, "rb");
  return stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
}
static Mix_Music* loadTrack(const char* path) { return Mix_LoadMUS(path); }
static std::vector<std::string> soundPaths(const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back("./data/" + name);
  return paths;
}
#else
// A sound file that fails its check stays silent, as a missing one does, and says why once.
static bool checked(const char* path, WavUse use, CheckedWav& wav) {
  if (openCheckedWav(path, use, wav)) return true;
  if (!wav.problem.empty())
    std::fprintf(stderr, "quillbrine: %s ignored: %s\n", path, wav.problem.c_str());
  return false;
}

// The rate the mixer really runs at (a sound card may have given another than the one asked).
static uint32_t mixerRate() {
  int rate = 0;
  Uint16 format = 0;
  int channels = 0;
  return Mix_QuerySpec(&rate, &format, &channels) && rate > 0 ? uint32_t(rate) : 22050;
}

static bool readFromMemory(void* source, uint64_t at, unsigned char* into, size_t length) {
  const std::vector<unsigned char>& bytes = *static_cast<std::vector<unsigned char>*>(source);
  if (at > bytes.size() || length > bytes.size() - at) return false;
  std::copy_n(bytes.data() + at, length, into);
  return true;
}

// The mixer gets the very bytes that were checked (so the file cannot change in between), as
// whole frames at a rate it plays right (soundview.h).
static Mix_Chunk* loadEffect(const char* path) {
  CheckedWav wav;
  if (!checked(path, WavEffect, wav)) return nullptr;
  const SoundView view = makeSoundView(wav.format, mixerRate());
  std::vector<unsigned char> bytes(size_t(soundViewBytes(view)));
  if (!readSoundView(view, 0, bytes.data(), bytes.size(), readFromMemory, &wav.bytes))
    return nullptr;
  SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  return stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
}

// A tune streamed to the mixer: the checked file's descriptor and the view made of it; the
// mixer reads and seeks (back to the start at every loop) in the view.
struct TuneStream {
  int fd;
  SoundView view;
  uint64_t position;
};

static bool readFromFile(void* source, uint64_t at, unsigned char* into, size_t length) {
  const int fd = *static_cast<int*>(source);
  while (length > 0) {
    ssize_t got = pread(fd, into, length, off_t(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    length -= size_t(got);
    at += uint64_t(got);
  }
  return true;
}

static int tuneSeek(SDL_RWops* stream, int offset, int whence) {
  TuneStream& tune = *static_cast<TuneStream*>(stream->hidden.unknown.data1);
  const int64_t size = int64_t(soundViewBytes(tune.view));
  int64_t to = offset;
  if (whence == RW_SEEK_CUR) to += int64_t(tune.position);
  else if (whence == RW_SEEK_END) to += size;
  if (to < 0 || to > size) return -1;
  tune.position = uint64_t(to);
  return int(to);
}

static int tuneRead(SDL_RWops* stream, void* into, int size, int count) {
  TuneStream& tune = *static_cast<TuneStream*>(stream->hidden.unknown.data1);
  if (size <= 0 || count <= 0) return 0;
  const uint64_t left = soundViewBytes(tune.view) - tune.position;
  const size_t length = size_t(std::min<uint64_t>(left, uint64_t(size) * uint64_t(count)));
  unsigned char* bytes = static_cast<unsigned char*>(into);
  // A card that fails mid-tune gives silence rather than whatever was in the buffer.
  if (!readSoundView(tune.view, tune.position, bytes, length, readFromFile, &tune.fd)) {
    const size_t header = size_t(std::min<uint64_t>(
        length, tune.position < SoundViewHeaderBytes ? SoundViewHeaderBytes - tune.position : 0));
    std::memset(bytes + header, tune.view.bits == 8 ? 0x80 : 0, length - header);
  }
  tune.position += length;
  return int(length / size_t(size));
}

static int tuneWrite(SDL_RWops*, const void*, int, int) { return -1; }

static int tuneClose(SDL_RWops* stream) {
  TuneStream* tune = static_cast<TuneStream*>(stream->hidden.unknown.data1);
  close(tune->fd);
  delete tune;
  SDL_FreeRW(stream);
  return 0;
}

// Music streams from the file while it plays, through the descriptor that was checked.
static Mix_Music* loadTrack(const char* path) {
  CheckedWav wav;
  if (!checked(path, WavMusic, wav)) return nullptr;
  SDL_RWops* stream = SDL_AllocRW();
  if (!stream) {
    close(wav.fd);
    return nullptr;
  }
  stream->hidden.unknown.data1 = new TuneStream{wav.fd, makeSoundView(wav.format, mixerRate()), 0};
  stream->seek = tuneSeek;
  stream->read = tuneRead;
  stream->write = tuneWrite;
  stream->close = tuneClose;
  return Mix_LoadMUSType_RW(stream, MUS_WAV, 1);
}

static std::vector<std::string> soundPaths(const std::vector<std::string>& names) {
  return findSoundFiles(names);
}
#endif

// SDL picks the first sound driver whose device it can see (ALSA before OSS) or the one the
// firmware named. When that one will not open, ALSA and then OSS are tried; with neither, the
// game plays on silently.
static void openMixer() {
  if (Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024) == 0) return;
  const char* chosen = std::getenv("SDL_AUDIODRIVER");
  const std::string firmwareChoice = chosen ? chosen : "";
  for (const char* driver : {"alsa", "dsp"}) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", driver, 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024) == 0)
      return;
  }
  if (chosen) setenv("SDL_AUDIODRIVER", firmwareChoice.c_str(), 1);
  else unsetenv("SDL_AUDIODRIVER");
}

void openAudio() {
  // The game opens audio once; a second call (tests start the game more than once in one
  // process) lets go of the sounds it loaded before.
  releaseAudio();
  if (soundWanted) {
    openMixer();
    Mix_VolumeMusic(128);
    std::vector<std::string> names(soundFiles, soundFiles + SoundEffectCount);
    names.insert(names.end(), musicFiles, musicFiles + MusicTrackCount);
    // A file found nowhere has an empty path and stays silent.
    const std::vector<std::string> paths = soundPaths(names);
    for (int i = 0; i < SoundEffectCount; i++)
      bank[i] = paths[size_t(i)].empty() ? nullptr : loadEffect(paths[size_t(i)].c_str());
    for (int i = 0; i < MusicTrackCount; i++) {
      const std::string& path = paths[size_t(SoundEffectCount + i)];
      music[i] = path.empty() ? nullptr : loadTrack(path.c_str());
    }
  }
  playMusic(Menu);
}

void playSound(int effect) {
  // The mixer refuses a null chunk, so a missing file is simply silent.
  if (sfxEnabled) mixerPort.playChunk(effect);
}

void playTalkSound() {
  int r = gameRand();
  playSound(Talk1 + r % 3);
}

void playMusic(int track) {
  if (!musicEnabled) {
    stopMusic();
    return;
  }
  if (currentTrack == track) return;
  stopMusic();
  currentTrack = track;
  mixerPort.playTrack(track);
}

void stopMusic() { mixerPort.halt(); }

void toggleMusic() {
  if (musicEnabled) {
    musicEnabled = 0;
    stopMusic();
    currentTrack = NoTrack;
  } else {
    musicEnabled = 1;
    if (currentTrack != Menu) {
      stopMusic();
      currentTrack = Menu;
      mixerPort.playTrack(Menu);
    }
  }
}

void toggleSfx() { sfxEnabled = sfxEnabled ? 0 : 1; }

void soundTestStep() {
  // The bank has twelve entries; after the last the test starts again at Beep.
  if (sfxEnabled) mixerPort.playChunk(soundTestIndex);
  soundTestIndex = (soundTestIndex + 1) % SoundEffectCount;
}

void releaseAudio() {
  for (int i = 0; i < SoundEffectCount; i++) {
    Mix_FreeChunk(bank[i]);
    bank[i] = nullptr;
  }
  for (int i = 0; i < MusicTrackCount; i++) {
    Mix_FreeMusic(music[i]);
    music[i] = nullptr;
  }
}
