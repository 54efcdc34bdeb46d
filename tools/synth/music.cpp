// music.cpp: the three looping music tracks as note tables, one bar a line; called by main.cpp.
// Menu and InGame are shanties in 6/8 (a tick is an eighth note); Danger is in 4/4 (a tick
// is a sixteenth note). Each tune ends on a bar that leads back into its first.
#include "score.h"
#include "sounds.h"

// Calm and inviting: G major at a rocking walk, a tune, a turn to E minor, the tune again.
Sound makeMenuMusic() {
    Tune tune;
    tune.name = "menu";
    tune.ticksPerBar = 6;
    tune.ticksPerBeat = 3;
    tune.tickFrames = 5512;   // a quarter second: a dotted quarter at 80 a minute
    tune.lead = withVibrato(chip(WaveSquare, 0.5, 0.012, 0.25, 0.55, 0.08), 0.15, 5.0, 0.25);
    tune.harmony = chip(WaveSquare, 0.125, 0.006, 0.15, 0.25, 0.06);
    tune.bass = chip(WaveTriangle, 0.5, 0.006, 0.4, 0.7, 0.06);
    tune.leadGain = 0.32;
    tune.harmonyGain = 0.13;
    tune.bassGain = 0.5;
    tune.drumGain = 0.45;
    tune.leadHold = 0.9;
    tune.echoTicks = 3;
    tune.echoGain = 0.3;
    tune.harmonyBase = 55;   // G3
    tune.bassBase = 40;      // E2
    tune.sections = {
        {"G C G D G C D7 G",
         "G4:2 B4:1 D5:3 "
         "E5:2 D5:1 C5:2 B4:1 "
         "B4:2 A4:1 G4:2 B4:1 "
         "A4:2 F#4:1 D4:3 "
         "G4:2 B4:1 D5:2 G5:1 "
         "E5:2 G5:1 E5:2 C5:1 "
         "D5:2 C5:1 A4:2 F#4:1 "
         "G4:5 r:1",
         "0:3 2:3",
         "0:1 1:1 2:1 3:1 2:1 1:1",
         "k.h.h.", "k.h.hg", 0.0},
        {"Em C G D Em C Am D",
         "B4:2 E5:1 G5:2 E5:1 "
         "C5:2 E5:1 G5:3 "
         "D5:2 B4:1 G4:2 B4:1 "
         "A4:2 D5:1 F#5:3 "
         "G5:2 F#5:1 E5:2 B4:1 "
         "C5:2 D5:1 E5:2 G5:1 "
         "A5:2 E5:1 C5:2 A4:1 "
         "F#4:2 A4:1 D5:3",
         "0:2 2-:1 0:3",
         "2:1 1+:1 0+:1 2:1 1+:1 0+:1",
         "k.hs.h", "k.hsgs", 0.0},
        {"G C G D G C D7 G",
         "G4:1 A4:1 B4:1 D5:2 B4:1 "
         "E5:2 D5:1 C5:1 B4:1 A4:1 "
         "B4:2 A4:1 G4:1 A4:1 B4:1 "
         "A4:2 B4:1 A4:2 F#4:1 "
         "G4:2 B4:1 D5:2 G5:1 "
         "E5:2 G5:1 E5:1 D5:1 C5:1 "
         "D5:2 C5:1 A4:2 F#4:1 "
         "G4:3 D4:1 E4:1 F#4:1",
         "0:3 2:3",
         "0:1 1:1 2:1 3:1 2:1 1:1",
         "k.hs.h", "k.hsss", 0.6},
    };
    return playTune(tune);
}

// Lively sailing: D major, a bouncing jig over an oom-pah-pah, twice, a high B part, once more.
Sound makeInGameMusic() {
    const char* tuneA =
        "D5:2 F#5:1 A5:2 F#5:1 "
        "E5:1 F#5:1 E5:1 D5:2 A4:1 "
        "B4:2 D5:1 G5:2 D5:1 "
        "A4:1 C#5:1 E5:1 A5:2 G5:1 "
        "F#5:2 A5:1 F#5:2 D5:1 "
        "E5:1 F#5:1 G5:1 A5:2 F#5:1 "
        "G5:2 B4:1 A4:2 C#5:1 "
        "D5:2 r:1 D4:1 F#4:1 A4:1";
    const char* chordsA = "D D G A7 D D G:3 A7:3 D";

    Tune tune;
    tune.name = "ingame";
    tune.ticksPerBar = 6;
    tune.ticksPerBeat = 3;
    tune.tickFrames = 3969;   // 0.18 seconds: a dotted quarter at 111 a minute
    tune.lead = withVibrato(chip(WaveSquare, 0.25, 0.004, 0.12, 0.6, 0.04), 0.12, 6.0, 0.2);
    tune.harmony = chip(WaveSquare, 0.5, 0.003, 0.06, 0.2, 0.03);
    tune.bass = chip(WaveTriangle, 0.5, 0.004, 0.25, 0.6, 0.04);
    tune.leadGain = 0.34;
    tune.harmonyGain = 0.11;
    tune.bassGain = 0.45;
    tune.drumGain = 0.5;
    tune.leadHold = 0.72;
    tune.echoTicks = 0;
    tune.echoGain = 0.0;
    tune.harmonyBase = 55;   // G3
    tune.bassBase = 38;      // D2
    tune.sections = {
        {chordsA, tuneA, "0:2 2:1 0+:2 2:1", "r:1 1:1 2:1 r:1 1:1 2:1", "k.hs.h", "k.hs.s", 0.0},
        {chordsA,
         "D5:2 F#5:1 A5:2 F#5:1 "
         "E5:1 F#5:1 E5:1 D5:2 A4:1 "
         "B4:1 C#5:1 D5:1 G5:2 B5:1 "
         "A5:2 G5:1 E5:2 C#5:1 "
         "F#5:2 A5:1 D6:2 A5:1 "
         "B5:1 A5:1 G5:1 F#5:2 E5:1 "
         "G5:2 B5:1 A5:2 G5:1 "
         "F#5:2 E5:1 D5:3",
         "0:2 2:1 0+:2 2:1", "r:1 1:1 2:1 r:1 1:1 2:1", "k.hskh", "k.ssss", 0.0},
        {"G D Em A G D Bm A7",
         "B5:3 A5:2 G5:1 "
         "A5:3 F#5:2 D5:1 "
         "E5:2 G5:1 B5:2 G5:1 "
         "A5:2 G5:1 E5:2 C#5:1 "
         "B5:2 A5:1 G5:2 B5:1 "
         "A5:2 F#5:1 D5:2 F#5:1 "
         "F#5:2 E5:1 D5:2 B4:1 "
         "E5:1 C#5:1 A4:1 C#5:1 E5:1 G5:1",
         "0:3 2-:2 2:1", "0:1 1:1 2:1 0+:1 2:1 1:1", "k.ho.h", "k.hsss", 0.0},
        {chordsA, tuneA, "0:2 2:1 0+:2 2:1", "r:1 1+:1 2:1 r:1 1+:1 2:1", "k.hskh", "k.hsgs", 0.7},
    };
    return playTune(tune);
}

// Tense: A minor at a run, the leading tone sharp, a climb into B flat and back to E.
Sound makeDangerMusic() {
    const char* tuneA =
        "A4:2 C5:2 E5:2 A5:2 G#5:2 A5:2 E5:4 "
        "F5:4 E5:2 C5:2 A4:4 C5:4 "
        "D5:2 E5:2 F5:2 A5:2 G5:2 F5:2 E5:2 D5:2 "
        "E5:6 D5:2 B4:4 G#4:4";
    const char* pump = "0:2 0+:2";
    const char* groove = "k.h.s.hkk.h.s.hh";

    Tune tune;
    tune.name = "danger";
    tune.ticksPerBar = 16;
    tune.ticksPerBeat = 4;
    tune.tickFrames = 2205;   // a tenth of a second: 150 beats a minute
    tune.lead = withVibrato(chip(WaveSquare, 0.25, 0.004, 0.15, 0.65, 0.04), 0.2, 6.5, 0.15);
    tune.harmony = chip(WaveSquare, 0.125, 0.003, 0.05, 0.2, 0.02);
    tune.bass = chip(WaveTriangle, 0.5, 0.003, 0.15, 0.6, 0.03);
    tune.leadGain = 0.3;
    tune.harmonyGain = 0.1;
    tune.bassGain = 0.55;
    tune.drumGain = 0.5;
    tune.leadHold = 0.85;
    tune.echoTicks = 3;
    tune.echoGain = 0.22;
    tune.harmonyBase = 57;   // A3
    tune.bassBase = 40;      // E2
    tune.sections = {
        {"Am F Dm E7", tuneA, pump, "0:1 1:1 2:1 1:1", groove, "k.h.s.h.s.s.ssss", 0.0},
        {"Am F Dm E7",
         "A4:2 C5:2 E5:2 A5:2 G#5:2 A5:2 E5:4 "
         "F5:4 E5:2 C5:2 A4:4 C5:4 "
         "D5:2 F5:2 A5:2 D6:2 C6:2 A5:2 F5:2 D5:2 "
         "E5:2 G#5:2 B5:2 E6:2 D6:4 B5:2 G#5:2",
         pump, "0:1 1:1 2:1 1:1", groove, "k.h.s.hks.sssss.", 0.0},
        {"Dm Am Bb E7",
         "F5:6 E5:2 D5:4 A4:4 "
         "C5:6 B4:2 A4:4 E4:4 "
         "D5:4 F5:4 Bb5:6 A5:2 "
         "G#5:8 E5:4 B4:4",
         "0:2 0+:2 0:2 0+:2 2:2 0+:2 2:2 0+:2", "0:1 2:1 3:1 2:1", "k.h.s.h.k.k.s.h.",
         "k.h.s.h.k.s.s.s.", 0.0},
        {"Dm Am Bb E7",
         "F5:6 E5:2 D5:4 A5:4 "
         "C6:6 B5:2 A5:4 E5:4 "
         "Bb5:2 A5:2 F5:2 D5:2 Bb4:4 D5:4 "
         "E5:2 F5:2 G#5:2 A5:2 B5:4 G#5:2 E5:2",
         "0:2 0+:2 0:2 0+:2 2:2 0+:2 2:2 0+:2", "0:1 2:1 3:1 2:1", groove, "k.s.k.s.ksksssss",
         0.6},
        {"Am F Dm E7", tuneA, pump, "0:1 1:1 2:1 3:1", groove, "k.h.s.h.s.s.ssss", 0.0},
    };
    return playTune(tune);
}
