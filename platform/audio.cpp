// audio.cpp: sound bank, music tracks and their play rules, over SDL_mixer.
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/data_folder.h"
#include "platform/random.h"
#include "platform/wavcheck.h"

int musicEnabled = 1;
int sfxEnabled = 1;
int currentTrack = NoTrack;
int soundTestIndex = 0;
bool soundWanted = true;

// File names inside the data folder (findDataFolder).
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
static std::string soundFolder(const std::vector<std::string>&) { return "./data/"; }
#else
// A sound file that fails its check stays silent, as a missing one does, and says why once.
static bool checked(const char* path, WavUse use, CheckedWav& wav) {
  if (openCheckedWav(path, use, wav)) return true;
  if (!wav.problem.empty())
    std::fprintf(stderr, "quillbrine: %s ignored: %s\n", path, wav.problem.c_str());
  return false;
}

// The mixer gets the very bytes that were checked, so the file cannot change in between.
static Mix_Chunk* loadEffect(const char* path) {
  CheckedWav wav;
  if (!checked(path, WavEffect, wav)) return nullptr;
  SDL_RWops* stream = SDL_RWFromConstMem(wav.bytes.data(), int(wav.bytes.size()));
  return stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
}

// Music streams from the file while it plays, through the descriptor that was checked.
static Mix_Music* loadTrack(const char* path) {
  CheckedWav wav;
  if (!checked(path, WavMusic, wav)) return nullptr;
  FILE* file = fdopen(wav.fd, "rb");
  if (!file) {
    close(wav.fd);
    return nullptr;
  }
  SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
  if (!stream) {
    std::fclose(file);
    return nullptr;
  }
  return Mix_LoadMUSType_RW(stream, MUS_WAV, 1);
}

static std::string soundFolder(const std::vector<std::string>& names) {
  return findDataFolder(names);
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
    const std::string folder = soundFolder(names);
    for (int i = 0; i < SoundEffectCount; i++) bank[i] = loadEffect((folder + soundFiles[i]).c_str());
    for (int i = 0; i < MusicTrackCount; i++) music[i] = loadTrack((folder + musicFiles[i]).c_str());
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
