// score.h: the note-table form the music tracks are written in, and the player that turns a
// tune into a seamless loop; used by music.cpp.
#pragma once
#include <vector>

#include "synth.h"

// A part of a tune. Every table is a line of space-separated tokens counted in ticks:
//   chords   one a bar ("G", "Em", "D7") or with a length ("G:3 A7:3");
//   melody   "D5:2" (note and octave, ticks), "F#4:1", "Bb5:6", "r:3" a rest;
//   bass and harmony: a figure of chord tones repeated through the part: 0 root, 1 third,
//            2 fifth, 3 seventh (or octave), each + or - an octave; "r:1" a rest;
//   groove   one character a tick, the drums of every bar: k kick, s snare, g soft snare,
//            h closed hat, o open hat, . nothing; fill replaces the groove in the last bar.
struct Section {
    const char* chords;
    const char* melody;
    const char* bass;
    const char* harmony;
    const char* groove;
    const char* fill;
    double doubling;   // gain of the melody doubled an octave down on the harmony voice, 0 for none
};

struct Tune {
    const char* name;
    int ticksPerBar;
    int ticksPerBeat;        // notes starting on a beat are played a little louder
    int tickFrames;          // sample frames a tick
    Instrument lead;
    Instrument harmony;
    Instrument bass;
    double leadGain;
    double harmonyGain;
    double bassGain;
    double drumGain;
    double leadHold;         // the part of each melody note's length it is held
    int echoTicks;           // a quieter copy of the melody this much later, 0 for none
    double echoGain;
    int harmonyBase;         // midi note from which harmony chord roots are placed upwards
    int bassBase;
    std::vector<Section> sections;
};

// Plays the sections in order and brings the loop to a steady loudness.
Sound playTune(const Tune& tune);

// Shorthands for the instruments a tune declares.
Instrument chip(Wave wave, double duty, double attack, double decay, double sustain, double release);
Instrument withVibrato(Instrument inst, double depth, double rate, double delay);
