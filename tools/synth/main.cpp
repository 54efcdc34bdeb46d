// main.cpp: qb-synth, which writes the game's fifteen sound files into the directory given
// on its command line; run by the build. "--levels" also prints each file's length and levels.
#include <cstdio>
#include <cstring>
#include <string>

#include "sounds.h"

struct SoundFile {
    const char* name;
    Sound (*make)();
};

// The game's sound bank in index order, then its three music tracks.
static const SoundFile soundFiles[] = {
    {"beep.wav", makeBeep},
    {"click.wav", makeClick},
    {"shoot.wav", makeShoot},
    {"miss.wav", makeMiss},
    {"hit.wav", makeHit},
    {"whirl.wav", makeWhirl},
    {"gameover.wav", makeGameOver},
    {"money.wav", makeMoney},
    {"nextlevel.wav", makeNextLevel},
    {"talk1.wav", makeTalk1},
    {"talk2.wav", makeTalk2},
    {"talk3.wav", makeTalk3},
    {"menu.wav", makeMenuMusic},
    {"ingame.wav", makeInGameMusic},
    {"danger.wav", makeDangerMusic},
};
static_assert(sizeof(soundFiles) / sizeof(soundFiles[0]) == 15, "twelve effects and three tracks");

int main(int argc, char** argv) {
    std::string directory;
    bool levels = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--levels") == 0) {
            levels = true;
        } else {
            directory = argv[i];
        }
    }
    if (directory.empty()) {
        std::fprintf(stderr, "usage: qb-synth [--levels] OUTPUT_DIRECTORY\n");
        return 2;
    }
    for (const SoundFile& file : soundFiles) {
        Sound sound = file.make();
        std::string path = directory + "/" + file.name;
        if (!writeWav(path, sound)) {
            std::fprintf(stderr, "qb-synth: cannot write %s\n", path.c_str());
            return 1;
        }
        if (levels) {
            Levels level = measure(sound);
            std::printf("%-14s %7.3f s  peak %6.2f  rms %6.2f  loudest 50 ms %6.2f dBFS\n",
                        file.name, static_cast<double>(sound.left.size()) / SampleRate,
                        level.peakDb, level.rmsDb, loudestRmsDb(sound, 0.05));
        }
    }
    return 0;
}
