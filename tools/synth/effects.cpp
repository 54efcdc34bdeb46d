// effects.cpp: the twelve sound effects of the game's bank, each built from oscillators,
// shaped noise and short note phrases; called by main.cpp.
#include "sounds.h"

#include <algorithm>
#include <cmath>

constexpr double Pi = 3.14159265358979323846;
// Effects are short, so the limiter lets go quickly and the body after a peak stays loud.
constexpr double EffectReleaseSeconds = 0.03;
// Dense effects: limited this far over the ceiling, recovering this fast, then rounded into
// the ceiling above this fraction of it.
constexpr double DenseOverDb = 4.0;
constexpr double DenseReleaseSeconds = 0.01;
constexpr double DenseKnee = 0.5;
// The menu's beep and click sit under the music rather than over it.
constexpr double InterfacePeakDb = -14.0;

static double secondsAt(int frame) {
    return static_cast<double>(frame) / SampleRate;
}

// A mono buffer placed in the middle of a fresh stereo sound.
static Sound centred(const std::vector<double>& mono) {
    Sound sound = makeSound(static_cast<int>(mono.size()), false);
    addMono(sound, mono, 0, 1.0, 0.0);
    return sound;
}

// Brings an effect's peak driveDb above the effects' ceiling and limits it back down to it:
// the more drive, the louder the body of the sound against its sharpest peaks.
static void finishEffect(Sound& sound, double driveDb) {
    normalisePeak(sound, EffectCeilingDb + driveDb);
    limitPeaks(sound, EffectCeilingDb, EffectReleaseSeconds);
}

// Noise and buzz have sharp random peaks well above their body, which a limiter alone only
// turns the whole sound down for. These are limited a little over the ceiling with a quick
// recovery, then rounded into it: samples under half the ceiling pass untouched, louder ones
// bend smoothly (tanh) towards it, so the rush and crackle come out dense without a hard
// clip's edges.
static void finishDenseEffect(Sound& sound, double driveDb) {
    const double ceiling = dbToGain(EffectCeilingDb);
    normalisePeak(sound, EffectCeilingDb + driveDb);
    limitPeaks(sound, EffectCeilingDb + DenseOverDb, DenseReleaseSeconds);
    auto round = [&](double& value) {
        double level = std::fabs(value) / ceiling;
        if (level > DenseKnee) {
            level = DenseKnee + (1.0 - DenseKnee) * std::tanh((level - DenseKnee) / (1.0 - DenseKnee));
            value = std::copysign(level * ceiling, value);
        }
    };
    for (size_t i = 0; i < sound.left.size(); i++) {
        round(sound.left[i]);
        round(sound.right[i]);
    }
    normalisePeak(sound, EffectCeilingDb);
}

// Fades the last frames linearly to silence, so no effect ends on a step.
static void fadeTail(Sound& sound, double seconds) {
    int frames = static_cast<int>(sound.left.size());
    int tail = std::min(frames, framesOf(seconds));
    for (int i = 0; i < tail; i++) {
        double gain = static_cast<double>(i) / tail;
        sound.left[frames - 1 - i] *= gain;
        sound.right[frames - 1 - i] *= gain;
    }
}

Sound makeBeep() {
    Rng rng;
    Sound sound = makeSound(framesOf(0.09), false);
    Instrument pulse;
    pulse.duty = 0.25;
    pulse.attack = 0.002;
    pulse.decay = 0.05;
    pulse.sustain = 0.5;
    pulse.release = 0.02;
    playNote(sound, pulse, 0, framesOf(0.06), noteHz(83), 1.0, 0.0, rng);   // B5
    normalisePeak(sound, InterfacePeakDb);
    return sound;
}

Sound makeClick() {
    Rng rng;
    std::vector<double> mono(framesOf(0.03));
    OnePole air;
    air.setCutoff(3000.0);
    for (size_t i = 0; i < mono.size(); i++) {
        double t = secondsAt(static_cast<int>(i));
        double tick = std::sin(2.0 * Pi * 2200.0 * t) * std::exp(-t / 0.004);
        double knock = std::sin(2.0 * Pi * 620.0 * t) * std::exp(-t / 0.007) * 0.6;
        double hiss = air.highpass(rng.uniform()) * std::exp(-t / 0.003) * 0.7;
        mono[i] = tick + knock + hiss;
    }
    Sound sound = centred(mono);
    fadeTail(sound, 0.01);
    normalisePeak(sound, InterfacePeakDb);
    return sound;
}

// The cannon: a falling low thump under a bright crack and a darkening rush of smoke.
Sound makeShoot() {
    Rng rng;
    int frames = framesOf(0.75);
    Sound sound = makeSound(frames, false);
    OnePole smokeLeft;
    OnePole smokeRight;
    OnePole crackFilter;
    crackFilter.setCutoff(2500.0);
    double phase = 0.0;
    for (int i = 0; i < frames; i++) {
        double t = secondsAt(i);
        phase += (38.0 + 90.0 * std::exp(-t / 0.05)) / SampleRate;
        double thump = std::sin(2.0 * Pi * phase) * std::exp(-t / 0.16) * std::min(1.0, i / 30.0);
        double crack = crackFilter.highpass(rng.uniform()) * std::exp(-t / 0.012) * 0.9;
        double cutoff = 300.0 + 3700.0 * std::exp(-t / 0.08);
        smokeLeft.setCutoff(cutoff);
        smokeRight.setCutoff(cutoff);
        double rush = std::exp(-t / 0.14) * 1.6;
        double left = thump + crack + smokeLeft.lowpass(rng.uniform()) * rush;
        double right = thump + crack + smokeRight.lowpass(rng.uniform()) * rush;
        sound.left[i] = left;
        sound.right[i] = right;
    }
    fadeTail(sound, 0.1);
    finishDenseEffect(sound, 10.0);
    return sound;
}

// A ball dropping into the sea: a plop, a band of noise falling in pitch, and bubbles.
Sound makeMiss() {
    Rng rng;
    int frames = framesOf(0.8);
    Sound sound = makeSound(frames, false);
    BandPass waterLeft;
    BandPass waterRight;
    double plop = 0.0;
    for (int i = 0; i < frames; i++) {
        double t = secondsAt(i);
        double centre = 500.0 + 2200.0 * std::exp(-t / 0.12);
        waterLeft.tune(centre, 0.9);
        waterRight.tune(centre * 1.07, 0.9);
        double env = std::min(1.0, t / 0.015) * std::exp(-t / 0.2);
        plop += (260.0 + 500.0 * std::min(1.0, t / 0.05)) / SampleRate;
        double drop = std::sin(2.0 * Pi * plop) * std::exp(-t / 0.03) * 0.5;
        sound.left[i] = waterLeft.run(rng.uniform()) * env * 2.2 + drop;
        sound.right[i] = waterRight.run(rng.uniform()) * env * 2.2 + drop;
    }
    // Bubbles: short rising chirps scattered through the tail.
    for (int bubble = 0; bubble < 6; bubble++) {
        int start = framesOf(0.12 + 0.07 * bubble) + static_cast<int>(rng.next() % 600);
        double base = 700.0 + (rng.next() % 700);
        double pan = rng.uniform() * 0.7;
        std::vector<double> chirp(framesOf(0.03));
        double bubblePhase = 0.0;
        for (size_t i = 0; i < chirp.size(); i++) {
            double t = secondsAt(static_cast<int>(i));
            bubblePhase += base * (1.0 + t / 0.03) / SampleRate;
            chirp[i] = std::sin(2.0 * Pi * bubblePhase) * std::sin(Pi * t / 0.03);
        }
        addMono(sound, chirp, start, 0.22 * (1.0 - bubble / 8.0), pan);
    }
    fadeTail(sound, 0.15);
    finishDenseEffect(sound, 11.0);
    return sound;
}

// A ball striking a hull: the ringing knock of planks and the crunch of splintering wood.
Sound makeHit() {
    Rng rng;
    int frames = framesOf(0.45);
    Sound sound = makeSound(frames, false);
    BandPass splinterLeft;
    BandPass splinterRight;
    splinterLeft.tune(1500.0, 1.2);
    splinterRight.tune(1800.0, 1.2);
    OnePole groan;
    groan.setCutoff(500.0);
    struct Mode {
        double hz, seconds, gain;
    };
    const Mode modes[] = {{185.0, 0.09, 1.0}, {462.0, 0.05, 0.6}, {1130.0, 0.025, 0.35}};
    for (int i = 0; i < frames; i++) {
        double t = secondsAt(i);
        double knock = 0.0;
        for (const Mode& mode : modes) {
            knock += std::sin(2.0 * Pi * mode.hz * t) * std::exp(-t / mode.seconds) * mode.gain;
        }
        knock *= std::min(1.0, i / 8.0);
        // Cracks come thick at first and thin out.
        double chance = 0.25 * std::exp(-t / 0.1);
        double crackLeft = (rng.next() % 10000) < chance * 10000 ? rng.uniform() * 3.0 : 0.0;
        double crackRight = (rng.next() % 10000) < chance * 10000 ? rng.uniform() * 3.0 : 0.0;
        double body = groan.lowpass(rng.uniform()) * std::exp(-t / 0.08) * 2.0;
        double env = std::min(1.0, t / 0.01);
        sound.left[i] = knock + (splinterLeft.run(crackLeft) + body) * env;
        sound.right[i] = knock + (splinterRight.run(crackRight) + body) * env;
    }
    fadeTail(sound, 0.1);
    finishDenseEffect(sound, 10.0);
    return sound;
}

// The whirlpool: a band of rushing water sweeping round and down, a wobbling falling tone
// under it, the whole circling from ear to ear.
Sound makeWhirl() {
    Rng rng;
    int frames = framesOf(1.1);
    Sound sound = makeSound(frames, false);
    BandPass water;
    double tonePhase = 0.0;
    for (int i = 0; i < frames; i++) {
        double t = secondsAt(i);
        double sinking = 1.0 - t / 1.1;
        double centre = (350.0 + 650.0 * sinking) * (1.0 + 0.45 * std::sin(2.0 * Pi * 3.2 * t));
        water.tune(centre, 3.0);
        double rush = water.run(rng.uniform()) * 2.5;
        double wobble = 1.2 * std::sin(2.0 * Pi * 7.0 * t);
        double toneHz = 180.0 * std::pow(2.0, (sinking * 16.0 + wobble) / 12.0);
        tonePhase += toneHz / SampleRate;
        double tri = tonePhase - std::floor(tonePhase);
        double tone = (tri < 0.5 ? 4.0 * tri - 1.0 : 3.0 - 4.0 * tri) * 0.35;
        double env = std::min(1.0, t / 0.15) * std::min(1.0, (1.1 - t) / 0.35);
        double turn = std::sin(2.0 * Pi * 2.4 * t);
        double value = (rush + tone) * env;
        sound.left[i] = value * (0.6 + 0.4 * turn);
        sound.right[i] = value * (0.6 - 0.4 * turn);
    }
    finishDenseEffect(sound, 13.0);
    return sound;
}

// Game over: four notes sliding down by semitones, the last held and sagging.
Sound makeGameOver() {
    Rng rng;
    Sound sound = makeSound(framesOf(2.3), false);
    Instrument horn;
    horn.duty = 0.5;
    horn.attack = 0.01;
    horn.decay = 0.2;
    horn.sustain = 0.6;
    horn.release = 0.08;
    horn.slide = -0.6;
    Instrument low;
    low.wave = WaveTriangle;
    low.attack = 0.01;
    low.decay = 0.3;
    low.sustain = 0.8;
    low.release = 0.1;
    const int lead[] = {67, 66, 65, 64};   // G4 F#4 F4 E4
    const int bass[] = {48, 47, 46, 45};   // C3 B2 Bb2 A2
    for (int step = 0; step < 4; step++) {
        int start = framesOf(0.34 * step);
        bool last = step == 3;
        Instrument voice = horn;
        if (last) {
            voice.slide = -1.5;
            voice.vibratoDepth = 0.35;
            voice.vibratoRate = 5.0;
            voice.vibratoDelay = 0.1;
            voice.release = 0.3;
        }
        int gate = framesOf(last ? 1.0 : 0.28);
        playNote(sound, voice, start, gate, noteHz(lead[step]), 0.55, 0.1, rng);
        playNote(sound, low, start, gate, noteHz(bass[step]), 0.8, -0.1, rng);
    }
    fadeTail(sound, 0.05);
    finishEffect(sound, 4.0);
    return sound;
}

// A coin: a short high note and a brighter one a fourth above that rings away.
Sound makeMoney() {
    Rng rng;
    Sound sound = makeSound(framesOf(0.55), false);
    Instrument coin;
    coin.duty = 0.5;
    coin.attack = 0.002;
    coin.decay = 0.15;
    coin.sustain = 0.0;
    coin.release = 0.05;
    Instrument first = coin;
    first.sustain = 0.8;
    playNote(sound, first, 0, framesOf(0.065), noteHz(83), 0.7, 0.0, rng);           // B5
    playNote(sound, coin, framesOf(0.07), framesOf(0.4), noteHz(88), 0.8, 0.0, rng);  // E6
    playNote(sound, coin, framesOf(0.16), framesOf(0.3), noteHz(88), 0.2, 0.6, rng);  // echo
    fadeTail(sound, 0.03);
    finishEffect(sound, 3.0);
    return sound;
}

// The next set of islands: a rising C major fanfare over a bass and a closing drum hit.
Sound makeNextLevel() {
    Rng rng;
    Sound sound = makeSound(framesOf(1.6), false);
    Instrument trumpet;
    trumpet.duty = 0.5;
    trumpet.attack = 0.005;
    trumpet.decay = 0.15;
    trumpet.sustain = 0.75;
    trumpet.release = 0.05;
    trumpet.vibratoDepth = 0.25;
    trumpet.vibratoDelay = 0.2;
    Instrument second = trumpet;
    second.duty = 0.25;
    Instrument bass;
    bass.wave = WaveTriangle;
    bass.decay = 0.3;
    bass.sustain = 0.8;
    bass.release = 0.08;
    struct Step {
        double start, length;
        int lead, harmony;
    };
    constexpr double S = 0.095;   // seconds a step
    const Step steps[] = {
        {0 * S, 1 * S, 72, 64}, {1 * S, 1 * S, 76, 67}, {2 * S, 1 * S, 79, 72},
        {3 * S, 3 * S, 84, 76}, {6 * S, 1 * S, 81, 77}, {7 * S, 1 * S, 83, 79},
        {8 * S, 7 * S, 84, 79},
    };
    for (const Step& step : steps) {
        int start = framesOf(step.start);
        int gate = framesOf(step.length) - framesOf(0.012);
        playNote(sound, trumpet, start, gate, noteHz(step.lead), 0.5, 0.15, rng);
        playNote(sound, second, start, gate, noteHz(step.harmony), 0.3, -0.3, rng);
    }
    playNote(sound, bass, 0, framesOf(3 * S), noteHz(48), 0.8, 0.0, rng);
    playNote(sound, bass, framesOf(3 * S), framesOf(3 * S), noteHz(43), 0.8, 0.0, rng);
    playNote(sound, bass, framesOf(6 * S), framesOf(2 * S), noteHz(45), 0.8, 0.0, rng);
    playNote(sound, bass, framesOf(8 * S), framesOf(7 * S), noteHz(48), 0.8, 0.0, rng);
    playSnare(sound, framesOf(6 * S), 0.25, rng);
    playSnare(sound, framesOf(7 * S), 0.3, rng);
    playKick(sound, framesOf(8 * S), 0.7, rng);
    playHat(sound, framesOf(8 * S), 0.5, 0.25, 0.3, rng);
    fadeTail(sound, 0.1);
    finishDenseEffect(sound, 7.0);
    return sound;
}

// A voice blip: a buzzing pulse through three vowel resonances, pitch lifting then falling.
static Sound makeTalk(double pitchHz, double seconds, double f1, double f2, double f3,
                      uint32_t seed, double driveDb) {
    Rng rng;
    rng.state ^= seed;
    std::vector<double> mono(framesOf(seconds));
    BandPass formants[3];
    formants[0].tune(f1, 6.0);
    formants[1].tune(f2, 8.0);
    formants[2].tune(f3, 10.0);
    const double weights[3] = {1.0, 0.6, 0.25};
    double phase = 0.0;
    for (size_t i = 0; i < mono.size(); i++) {
        double t = secondsAt(static_cast<int>(i));
        double shape = t / seconds;
        double hz = pitchHz * (1.0 + 0.12 * std::sin(Pi * shape) - 0.08 * shape);
        phase += hz / SampleRate;
        phase -= std::floor(phase);
        // A glottal pulse: a falling ramp with a little breath in it.
        double source = (1.0 - 2.0 * phase) + rng.uniform() * 0.08;
        double voiced = 0.0;
        for (int k = 0; k < 3; k++) {
            voiced += formants[k].run(source) * weights[k];
        }
        double env = std::min(1.0, t / 0.006) * std::min(1.0, (seconds - t) / 0.025);
        mono[i] = voiced * env;
    }
    Sound sound = centred(mono);
    finishDenseEffect(sound, driveDb);
    return sound;
}

Sound makeTalk1() {
    return makeTalk(140.0, 0.085, 500.0, 900.0, 2400.0, 1, 12.0);   // a low "oh"
}

Sound makeTalk2() {
    return makeTalk(205.0, 0.072, 750.0, 1200.0, 2500.0, 2, 15.0);  // a middle "ah"
}

Sound makeTalk3() {
    return makeTalk(290.0, 0.062, 480.0, 1900.0, 2700.0, 3, 4.0);   // a high "eh"
}
