// audio.h: the twelve sound effects and three looping music tracks, with the music and
// effects switches of the title menu. Loaded once by the boot frame, released at shutdown.
#pragma once

enum SoundEffect {
  Beep, Click, Shoot, Miss, Hit, Whirl, GameOver, Money, NextLevel, Talk1, Talk2, Talk3,
  SoundEffectCount
};

enum MusicTrack { NoTrack = -1, Menu = 0, InGame = 1, Danger = 2, MusicTrackCount = 3 };

extern int musicEnabled;
extern int sfxEnabled;
extern int currentTrack;
extern int soundTestIndex;
// Whether openAudio opens the sound device and loads the files (true unless told). The
// runner's replay checks hear nothing and leave both out: every sound is then silent, as with
// missing files, and nothing the game decides depends on a sound being there.
extern bool soundWanted;

void openAudio();
void playSound(int effect);
// A random voice blip (one draw even when effects are off).
void playTalkSound();
void playMusic(int track);
void stopMusic();
void toggleMusic();
void toggleSfx();
// Title menu, Right released: plays the next effect of the bank, wrapping after the last.
void soundTestStep();
void releaseAudio();

// Seam in front of the mixer so tests can watch what would be played.
struct MixerPort {
  int (*playChunk)(int effect);   // returns the channel, or -1 when none was free
  int (*playTrack)(int track);    // loops forever
  void (*halt)();
};
extern MixerPort mixerPort;
