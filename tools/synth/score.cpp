// score.cpp: reads the note tables of a tune and plays them on the instruments of synth.cpp;
// called by music.cpp for each track.
#include "score.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A slow recovery after each peak, so the beat does not pump the rest of the band.
constexpr double MusicReleaseSeconds = 0.08;

// Chords are stored end to end with lengths but no start times, so a chord's start is the sum of
// the ticks before it.
struct Chord {
    int pitchClass;
    bool minor;
    bool seventh;
    int ticks;
};

// Melody and figure share this type. The reader decides whether value is an absolute note or an
// index into the chord, and playSection must interpret it to match.
struct Step {
    int value;    // a midi note, a chord tone, or -1 for a rest
    int octave;   // chord tones only
    int ticks;
};

// Scores are part of the program: a mistake in one stops the build with the bad token.
[[noreturn]] static void scoreError(const char* tune, const char* what, const std::string& token) {
    std::fprintf(stderr, "qb-synth: %s: %s \"%s\"\n", tune, what, token.c_str());
    std::exit(1);
}

// Splits on runs of whitespace. The terminating zero counts as a separator, so the last word is
// stored before returning, and empty text gives an empty list.
static std::vector<std::string> tokens(const char* text) {
    std::vector<std::string> out;
    std::string current;
    for (const char* p = text; ; p++) {
        // isspace is undefined for negative values other than EOF, hence the cast from a possibly
        // signed char.
        if (*p == '\0' || std::isspace(static_cast<unsigned char>(*p))) {
            if (!current.empty()) {
                out.push_back(current);
                current.clear();
            }
            if (*p == '\0') {
                return out;
            }
        } else {
            current.push_back(*p);
        }
    }
}

// Splits "name:ticks"; ticks is fallback when there is no colon.
static int splitLength(const char* tune, const std::string& token, std::string& name, int fallback) {
    size_t colon = token.find(':');
    if (colon == std::string::npos) {
        name = token;
        // A fallback of 0 makes the length compulsory, which is how notes and figure steps are
        // read. Chords pass the bar length instead.
        if (fallback <= 0) {
            scoreError(tune, "missing length", token);
        }
        return fallback;
    }
    name = token.substr(0, colon);
    int ticks = std::atoi(token.c_str() + colon + 1);
    // atoi gives 0 when no digits follow the colon, so "G4:" is rejected here along with zero and
    // negative lengths.
    if (ticks <= 0) {
        scoreError(tune, "bad length", token);
    }
    return ticks;
}

// "C", "F#", "Bb" at the start of name; returns the pitch class and how many letters it used.
static int readPitchClass(const char* tune, const std::string& name, size_t& used) {
    static const int naturals[7] = {9, 11, 0, 2, 4, 5, 7};   // A..G
    if (name.empty() || name[0] < 'A' || name[0] > 'G') {
        scoreError(tune, "bad note name", name);
    }
    int pitch = naturals[name[0] - 'A'];
    used = 1;
    if (name.size() > 1 && name[1] == '#') {
        pitch++;
        used = 2;
    } else if (name.size() > 1 && name[1] == 'b') {
        pitch--;
        used = 2;
    }
    // Adding 12 before the remainder keeps a lowered C from going negative: -1 becomes 11. A
    // raised B wraps from 12 to 0.
    return (pitch + 12) % 12;
}

static std::vector<Chord> readChords(const char* tune, const char* text, int ticksPerBar) {
    std::vector<Chord> chords;
    for (const std::string& token : tokens(text)) {
        std::string name;
        Chord chord{};
        // A bare chord lasts one bar. In a six-tick bar, "G:3 A7:3" shares the bar between two
        // chords.
        chord.ticks = splitLength(tune, token, name, ticksPerBar);
        size_t used = 0;
        chord.pitchClass = readPitchClass(tune, name, used);
        std::string quality = name.substr(used);
        chord.minor = quality == "m" || quality == "m7";
        chord.seventh = quality == "7" || quality == "m7";
        // An empty quality is a plain major chord. Anything other than "m", "7" or "m7" stops the
        // program.
        if (!quality.empty() && !chord.minor && !chord.seventh) {
            scoreError(tune, "bad chord", token);
        }
        chords.push_back(chord);
    }
    return chords;
}

static std::vector<Step> readMelody(const char* tune, const char* text) {
    std::vector<Step> steps;
    for (const std::string& token : tokens(text)) {
        std::string name;
        Step step{-1, 0, splitLength(tune, token, name, 0)};
        if (name != "r") {
            size_t used = 0;
            int pitch = readPitchClass(tune, name, used);
            if (used >= name.size() || !std::isdigit(static_cast<unsigned char>(name[used]))) {
                scoreError(tune, "note without octave", token);
            }
            // Midi numbers put C4 at 60, so A4 is 12 * (4 + 1) + 9 = 69.
            step.value = 12 * (std::atoi(name.c_str() + used) + 1) + pitch;
        }
        steps.push_back(step);
    }
    return steps;
}

static std::vector<Step> readFigure(const char* tune, const char* text) {
    std::vector<Step> steps;
    for (const std::string& token : tokens(text)) {
        std::string name;
        Step step{-1, 0, splitLength(tune, token, name, 0)};
        if (name != "r") {
            if (name.empty() || name[0] < '0' || name[0] > '3') {
                scoreError(tune, "bad chord tone", token);
            }
            step.value = name[0] - '0';
            for (size_t i = 1; i < name.size(); i++) {
                // Each plus raises the tone an octave and each minus lowers it one, so "2-" is the
                // fifth below its usual place.
                step.octave += name[i] == '+' ? 1 : name[i] == '-' ? -1 : 0;
            }
        }
        steps.push_back(step);
    }
    return steps;
}

static int totalTicks(const std::vector<Step>& steps) {
    int ticks = 0;
    for (const Step& step : steps) {
        ticks += step.ticks;
    }
    return ticks;
}

// Finds the chord sounding at a tick by taking off each chord's length in turn. With six bars of 6
// ticks followed by "G:3 A7:3", tick 39 leaves 3 after the sixth bar, passes G and lands on A7.
// The list must not be empty, because a tick past the end falls back to the last chord.
static const Chord& chordAt(const std::vector<Chord>& chords, int tick) {
    for (const Chord& chord : chords) {
        if (tick < chord.ticks) {
            return chord;
        }
        tick -= chord.ticks;
    }
    return chords.back();
}

static int chordTone(const Chord& chord, int tone, int octave, int base) {
    // Tone 3 is the minor seventh when the chord has one, otherwise the root an octave up, so a
    // figure using it fits either kind of chord.
    const int intervals[4] = {0, chord.minor ? 3 : 4, 7, chord.seventh ? 10 : 12};
    // Picks the lowest root at or above base, keeping the voice within one octave of roots. For a
    // D chord over base 55, (2 - 7 + 12) % 12 = 7 gives 62.
    int root = base + (chord.pitchClass - base % 12 + 12) % 12;
    return root + intervals[tone] + 12 * octave;
}

// Renders one section starting at tick `at` of the whole tune.
static void playSection(Sound& out, const Tune& tune, const Section& section, int at, Rng& rng) {
    std::vector<Chord> chords = readChords(tune.name, section.chords, tune.ticksPerBar);
    int ticks = 0;
    for (const Chord& chord : chords) {
        ticks += chord.ticks;
    }
    // Ticks are counted from the section's start, so whole bars are needed for the drum loop to
    // cover the section and for the next one to begin on a bar line.
    if (ticks % tune.ticksPerBar != 0) {
        scoreError(tune.name, "chords do not fill whole bars", section.chords);
    }

    std::vector<Step> melody = readMelody(tune.name, section.melody);
    if (totalTicks(melody) != ticks) {
        scoreError(tune.name, "melody length differs from its chords", section.melody);
    }
    int tick = 0;
    for (const Step& step : melody) {
        if (step.value >= 0) {
            int start = (at + tick) * tune.tickFrames;
            // The note sounds for only part of its written length, leaving a gap before the next.
            // At leadHold 0.9, two ticks of 5512 frames hold for 9921.
            int hold = static_cast<int>(step.ticks * tune.tickFrames * tune.leadHold);
            double accent = tick % tune.ticksPerBeat == 0 ? 1.0 : 0.85;
            double gain = tune.leadGain * accent;
            playNote(out, tune.lead, start, hold, noteHz(step.value), gain, 0.1, rng);
            // The echo replays the note on the lead itself, quieter and panned the other way. Near
            // the end of the last section its start can lie beyond the buffer's length.
            if (tune.echoTicks > 0) {
                playNote(out, tune.lead, start + tune.echoTicks * tune.tickFrames, hold,
                         noteHz(step.value), gain * tune.echoGain, -0.6, rng);
            }
            // Doubling adds the tune an octave lower on the harmony instrument, as a fraction of
            // harmonyGain; 0 turns it off.
            if (section.doubling > 0.0) {
                playNote(out, tune.harmony, start, hold, noteHz(step.value - 12),
                         tune.harmonyGain * section.doubling, -0.2, rng);
            }
        }
        tick += step.ticks;
    }

    // Harmony and bass differ only in these values, so one loop plays both. hold is the sounding
    // fraction of each step, as leadHold is for the lead.
    struct Voice {
        const char* figure;
        const Instrument* instrument;
        double gain;
        int base;
        double pan;
        double hold;
    };
    const Voice voices[2] = {
        {section.harmony, &tune.harmony, tune.harmonyGain, tune.harmonyBase, -0.35, 0.8},
        {section.bass, &tune.bass, tune.bassGain, tune.bassBase, 0.0, 0.9},
    };
    for (const Voice& voice : voices) {
        std::vector<Step> figure = readFigure(tune.name, voice.figure);
        int length = totalTicks(figure);
        // The zero test must come first: it guards the remainder, and an empty figure would never
        // advance the loop below. Exact division makes the last repeat finish with the section.
        if (length == 0 || ticks % length != 0) {
            scoreError(tune.name, "figure does not divide the section", voice.figure);
        }
        for (tick = 0; tick < ticks; ) {
            for (const Step& step : figure) {
                if (step.value >= 0) {
                    // The chord is looked up at each step's start, so a figure follows a change in
                    // mid-bar, while a note already begun keeps its old chord.
                    int note = chordTone(chordAt(chords, tick), step.value, step.octave, voice.base);
                    int hold = static_cast<int>(step.ticks * tune.tickFrames * voice.hold);
                    double accent = tick % tune.ticksPerBeat == 0 ? 1.0 : 0.8;
                    playNote(out, *voice.instrument, (at + tick) * tune.tickFrames, hold,
                             noteHz(note), voice.gain * accent, voice.pan, rng);
                }
                tick += step.ticks;
            }
        }
    }

    int bars = ticks / tune.ticksPerBar;
    for (int bar = 0; bar < bars; bar++) {
        // The fill replaces the groove in the section's last bar; a null fill leaves the groove
        // running.
        const char* drums = bar == bars - 1 && section.fill ? section.fill : section.groove;
        // A drum bar has one character per tick, so "k.h.h." suits a bar of six.
        if (static_cast<int>(std::strlen(drums)) != tune.ticksPerBar) {
            scoreError(tune.name, "drum bar of the wrong length", drums);
        }
        for (int i = 0; i < tune.ticksPerBar; i++) {
            int start = (at + bar * tune.ticksPerBar + i) * tune.tickFrames;
            double gain = tune.drumGain;
            switch (drums[i]) {
            case 'k': playKick(out, start, gain * 0.7, rng); break;
            case 's': playSnare(out, start, gain * 0.55, rng); break;
            // The same snare as 's' at less than half the gain.
            case 'g': playSnare(out, start, gain * 0.25, rng); break;
            case 'h': playHat(out, start, 0.05, gain * 0.22, 0.4, rng); break;
            case 'o': playHat(out, start, 0.25, gain * 0.2, 0.4, rng); break;
            case '.': break;
            default: scoreError(tune.name, "bad drum", drums);
            }
        }
    }
}

// The chords alone set a section's length; playSection holds the melody and figures to it.
static int sectionTicks(const Tune& tune, const Section& section) {
    int ticks = 0;
    for (const Chord& chord : readChords(tune.name, section.chords, tune.ticksPerBar)) {
        ticks += chord.ticks;
    }
    return ticks;
}

// Plays the sections in order into a buffer exactly as long as them, so the loop point falls
// on a bar line and every tail still sounding at the end wraps round into the first bar.
Sound playTune(const Tune& tune) {
    int ticks = 0;
    for (const Section& section : tune.sections) {
        ticks += sectionTicks(tune, section);
    }
    // The buffer's size is fixed before anything is played, hence the separate counting pass. Five
    // sections of 64 ticks at 2205 frames make 705600 frames.
    Sound sound = makeSound(ticks * tune.tickFrames, true);
    // One generator is passed by reference through all the sections, so its state carries on from
    // one to the next.
    Rng rng;
    int at = 0;
    for (const Section& section : tune.sections) {
        playSection(sound, tune, section, at, rng);
        at += sectionTicks(tune, section);
    }
    // Levelling waits until every section is mixed, so it works on the whole track at once and
    // keeps the balance between sections.
    normaliseLimited(sound, MusicRmsDb, MusicCeilingDb, MusicReleaseSeconds);
    return sound;
}

// Sets only the wave and envelope; the vibrato fields keep Instrument's defaults unless
// withVibrato is applied to the result.
Instrument chip(Wave wave, double duty, double attack, double decay, double sustain,
                       double release) {
    Instrument inst;
    inst.wave = wave;
    inst.duty = duty;
    inst.attack = attack;
    inst.decay = decay;
    inst.sustain = sustain;
    inst.release = release;
    return inst;
}

// Takes the instrument by value and returns the altered copy, so it can wrap a chip call directly.
Instrument withVibrato(Instrument inst, double depth, double rate, double delay) {
    inst.vibratoDepth = depth;
    inst.vibratoRate = rate;
    inst.vibratoDelay = delay;
    return inst;
}
