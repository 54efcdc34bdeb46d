// audio.cpp: sound bank, music tracks and their play rules, over SDL_mixer.
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "platform/random.h"

int musicEnabled = 1;
int sfxEnabled = 1;
int currentTrack = NoTrack;
int soundTestIndex = 0;

static const std::string soundFiles[SoundEffectCount] = {
    "./data/beep.wav",     "./data/click.wav",    "./data/shoot.wav", "./data/miss.wav",
    "./data/hit.wav",      "./data/whirl.wav",    "./data/gameover.wav",
    "./data/money.wav",    "./data/nextlevel.wav", "./data/talk1.wav", "./data/talk2.wav",
    "./data/talk3.wav"};
static const std::string musicFiles[MusicTrackCount] = {
    "./data/menu.wav", "./data/ingame.wav", "./data/danger.wav"};

static Mix_Chunk* bank[SoundEffectCount] = {};
static Mix_Music* music[MusicTrackCount] = {};

static int mixerPlayChunk(int effect) { return Mix_PlayChannel(-1, bank[effect], 0); }
static int mixerPlayTrack(int track) { return Mix_PlayMusic(music[track], -1); }
static void mixerHalt() { Mix_HaltMusic(); }
MixerPort mixerPort = {mixerPlayChunk, mixerPlayTrack, mixerHalt};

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
  openMixer();
  Mix_VolumeMusic(128);
  for (int i = 0; i < SoundEffectCount; i++) {
    SDL_RWops* stream = SDL_RWFromFile(soundFiles[i].c_str(), "rb");
    bank[i] = stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
  }
  for (int i = 0; i < MusicTrackCount; i++) music[i] = Mix_LoadMUS(musicFiles[i].c_str());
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
