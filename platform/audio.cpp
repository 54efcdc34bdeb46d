// audio.cpp: sound bank, music tracks and their play rules, over SDL_mixer.
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <string>
#include <vector>

#include "platform/data_folder.h"
#include "platform/random.h"

int musicEnabled = 1;
int sfxEnabled = 1;
int currentTrack = NoTrack;
int soundTestIndex = 0;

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

void openAudio() {
  // The game opens audio once; a second call (tests start the game more than once in one
  // process) lets go of the sounds it loaded before.
  releaseAudio();
  Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024);
  Mix_VolumeMusic(128);
  std::vector<std::string> names(soundFiles, soundFiles + SoundEffectCount);
  names.insert(names.end(), musicFiles, musicFiles + MusicTrackCount);
  const std::string folder = findDataFolder(names);
  for (int i = 0; i < SoundEffectCount; i++) {
    SDL_RWops* stream = SDL_RWFromFile((folder + soundFiles[i]).c_str(), "rb");
    bank[i] = stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
  }
  for (int i = 0; i < MusicTrackCount; i++)
    music[i] = Mix_LoadMUS((folder + musicFiles[i]).c_str());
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
