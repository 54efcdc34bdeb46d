// synth.cpp: oscillators, envelopes, drums, filters, levels and the WAV writer under every
// sound the generator makes; called by effects.cpp and music.cpp.
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>

constexpr double Pi = 3.14159265358979323846;
constexpr double LimiterAheadSeconds = 0.002;

Sound makeSound(int frames, bool loops) {
    Sound sound;
    sound.left.assign(frames, 0.0);
    sound.right.assign(frames, 0.0);
    sound.loops = loops;
    return sound;
}

int framesOf(double seconds) {
    return static_cast<int>(std::floor(seconds * SampleRate + 0.5));
}

double noteHz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

double dbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

uint32_t Rng::next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

double Rng::uniform() {
    return (next() >> 8) * (2.0 / 16777216.0) - 1.0;
}

// Adds one stereo frame; wraps in a looping buffer, drops frames past the end otherwise.
static bool addFrame(Sound& out, int frame, double left, double right) {
    int frames = static_cast<int>(out.left.size());
    if (frames == 0) {
        return false;
    }
    if (frame >= frames) {
        if (!out.loops) {
            return false;
        }
        frame %= frames;
    }
    out.left[frame] += left;
    out.right[frame] += right;
    return true;
}

static double panLeft(double pan) {
    return std::min(1.0, 1.0 - pan);
}

static double panRight(double pan) {
    return std::min(1.0, 1.0 + pan);
}

// Rounds off the step of a naive square or saw edge (polyBLEP), which keeps high notes from
// folding back as whistles at this low sample rate.
static double blep(double t, double dt) {
    if (t < dt) {
        double x = t / dt;
        return x + x - x * x - 1.0;
    }
    if (t > 1.0 - dt) {
        double x = (t - 1.0) / dt;
        return x * x + x + x + 1.0;
    }
    return 0.0;
}

void playNote(Sound& out, const Instrument& inst, int startFrame, int gateFrames, double hz,
              double gain, double pan, Rng& rng) {
    int attackFrames = std::max(1, framesOf(inst.attack));
    int releaseFrames = std::max(1, framesOf(inst.release));
    gateFrames = std::max(1, gateFrames);
    int total = gateFrames + releaseFrames;
    double decayStep = inst.decay > 0.0 ? std::exp(-1.0 / (inst.decay * SampleRate)) : 0.0;
    double left = gain * panLeft(pan);
    double right = gain * panRight(pan);
    bool bends = inst.slide != 0.0 || inst.vibratoDepth != 0.0;

    double phase = 0.0;
    double excess = 1.0;       // the part of the envelope above sustain still to decay
    double held = 0.0;         // envelope level while the note is held
    double releaseFrom = 0.0;
    double noise = rng.uniform();
    for (int i = 0; i < total; i++) {
        double env;
        if (i < gateFrames) {
            if (i < attackFrames) {
                held = static_cast<double>(i + 1) / attackFrames;
            } else {
                excess *= decayStep;
                held = inst.sustain + (1.0 - inst.sustain) * excess;
            }
            env = held;
            releaseFrom = held;
        } else {
            env = releaseFrom * (1.0 - static_cast<double>(i - gateFrames + 1) / releaseFrames);
        }

        double freq = hz;
        if (bends) {
            double t = static_cast<double>(i) / SampleRate;
            double semis = inst.slide * std::min(1.0, static_cast<double>(i) / gateFrames);
            if (inst.vibratoDepth != 0.0 && t > inst.vibratoDelay) {
                double into = t - inst.vibratoDelay;
                double fadeIn = std::min(1.0, into / 0.12);
                semis += inst.vibratoDepth * fadeIn * std::sin(2.0 * Pi * inst.vibratoRate * into);
            }
            freq = hz * std::pow(2.0, semis / 12.0);
        }
        double dt = std::min(0.45, freq / SampleRate);

        double value = 0.0;
        switch (inst.wave) {
        case WaveSquare: {
            value = phase < inst.duty ? 1.0 : -1.0;
            value += blep(phase, dt);
            double fall = phase + 1.0 - inst.duty;
            value -= blep(fall - std::floor(fall), dt);
            value -= 2.0 * inst.duty - 1.0;   // no steady offset from narrow pulses
            break;
        }
        case WaveTriangle:
            value = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
            break;
        case WaveSaw:
            value = 2.0 * phase - 1.0 - blep(phase, dt);
            break;
        case WaveSine:
            value = std::sin(2.0 * Pi * phase);
            break;
        case WaveNoise:
            value = noise;
            break;
        }

        phase += dt;
        if (phase >= 1.0) {
            phase -= 1.0;
            noise = rng.uniform();
        }
        if (!addFrame(out, startFrame + i, value * env * left, value * env * right)) {
            break;
        }
    }
}

void playKick(Sound& out, int startFrame, double gain, Rng& rng) {
    int total = framesOf(0.2);
    double phase = 0.0;
    for (int i = 0; i < total; i++) {
        double t = static_cast<double>(i) / SampleRate;
        double freq = 48.0 + 130.0 * std::exp(-t / 0.025);
        phase += freq / SampleRate;
        double body = std::sin(2.0 * Pi * phase) * std::exp(-t / 0.07);
        double click = i < 60 ? rng.uniform() * 0.35 * (1.0 - i / 60.0) : 0.0;
        double fade = std::min(1.0, i / 20.0) * (1.0 - static_cast<double>(i) / total);
        double value = (body + click) * fade * gain;
        if (!addFrame(out, startFrame + i, value, value)) {
            break;
        }
    }
}

void playSnare(Sound& out, int startFrame, double gain, Rng& rng) {
    int total = framesOf(0.17);
    OnePole tone;
    tone.setCutoff(7000.0);
    double phase = 0.0;
    for (int i = 0; i < total; i++) {
        double t = static_cast<double>(i) / SampleRate;
        double noise = tone.lowpass(rng.uniform()) * std::exp(-t / 0.045);
        phase += (150.0 + 60.0 * std::exp(-t / 0.02)) / SampleRate;
        double tri = phase - std::floor(phase);
        double body = (tri < 0.5 ? 4.0 * tri - 1.0 : 3.0 - 4.0 * tri) * 0.55 * std::exp(-t / 0.03);
        double fade = std::min(1.0, i / 10.0) * (1.0 - static_cast<double>(i) / total);
        double value = (noise + body) * fade * gain;
        if (!addFrame(out, startFrame + i, value * 0.95, value)) {
            break;
        }
    }
}

void playHat(Sound& out, int startFrame, double seconds, double gain, double pan, Rng& rng) {
    int total = std::max(2, framesOf(seconds));
    OnePole low;
    low.setCutoff(5000.0);
    for (int i = 0; i < total; i++) {
        double t = static_cast<double>(i) / SampleRate;
        double noise = low.highpass(rng.uniform());
        double fade = std::exp(-t / (seconds / 3.0)) * (1.0 - static_cast<double>(i) / total);
        double value = noise * fade * gain;
        if (!addFrame(out, startFrame + i, value * panLeft(pan), value * panRight(pan))) {
            break;
        }
    }
}

void OnePole::setCutoff(double hz) {
    coeff = 1.0 - std::exp(-2.0 * Pi * hz / SampleRate);
}

double OnePole::lowpass(double x) {
    state += coeff * (x - state);
    return state;
}

double OnePole::highpass(double x) {
    return x - lowpass(x);
}

void BandPass::tune(double hz, double q) {
    double w = 2.0 * Pi * std::min(hz, SampleRate * 0.45) / SampleRate;
    double alpha = std::sin(w) / (2.0 * q);
    double a0 = 1.0 + alpha;
    b0 = alpha / a0;
    b2 = -alpha / a0;
    a1 = -2.0 * std::cos(w) / a0;
    a2 = (1.0 - alpha) / a0;
}

double BandPass::run(double x) {
    double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

void addMono(Sound& out, const std::vector<double>& mono, int startFrame, double gain, double pan) {
    double left = gain * panLeft(pan);
    double right = gain * panRight(pan);
    for (size_t i = 0; i < mono.size(); i++) {
        if (!addFrame(out, startFrame + static_cast<int>(i), mono[i] * left, mono[i] * right)) {
            break;
        }
    }
}

static double toDb(double gain) {
    return gain > 0.0 ? 20.0 * std::log10(gain) : -200.0;
}

Levels measure(const Sound& sound) {
    double peak = 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < sound.left.size(); i++) {
        peak = std::max(peak, std::max(std::fabs(sound.left[i]), std::fabs(sound.right[i])));
        sum += sound.left[i] * sound.left[i] + sound.right[i] * sound.right[i];
    }
    double count = 2.0 * std::max<size_t>(1, sound.left.size());
    return Levels{toDb(peak), toDb(std::sqrt(sum / count))};
}

double loudestRmsDb(const Sound& sound, double seconds) {
    const size_t frames = sound.left.size();
    const size_t window = std::max<size_t>(1, std::min<size_t>(frames, framesOf(seconds)));
    double loudest = 0.0;
    for (size_t start = 0; start + window <= frames; start += window / 4 + 1) {
        double sum = 0.0;
        for (size_t i = start; i < start + window; i++) {
            sum += sound.left[i] * sound.left[i] + sound.right[i] * sound.right[i];
        }
        loudest = std::max(loudest, sum);
    }
    return toDb(std::sqrt(loudest / (2.0 * window)));
}

static void scale(Sound& sound, double gain) {
    for (size_t i = 0; i < sound.left.size(); i++) {
        sound.left[i] *= gain;
        sound.right[i] *= gain;
    }
}

void normalisePeak(Sound& sound, double peakDb) {
    Levels levels = measure(sound);
    if (levels.peakDb > -199.0) {
        scale(sound, dbToGain(peakDb - levels.peakDb));
    }
}

void normaliseLimited(Sound& sound, double rmsDb, double ceilingDb, double releaseSeconds) {
    Levels levels = measure(sound);
    if (levels.peakDb < -199.0) {
        return;
    }
    // The limiter takes loudness off the peaks, the more the harder it is driven, so the gain
    // is found again from the untouched buffer a few times: each try steps by the shortfall
    // over how much the last step of gain actually raised the level (a secant search).
    const Sound original = sound;
    double gainDb = rmsDb - levels.rmsDb;
    double lastGainDb = 0.0;
    double lastRmsDb = levels.rmsDb;
    for (int attempt = 0; attempt < 8; attempt++) {
        sound = original;
        scale(sound, dbToGain(gainDb));
        limitPeaks(sound, ceilingDb, releaseSeconds);
        double reached = measure(sound).rmsDb;
        double slope = (reached - lastRmsDb) / (gainDb - lastGainDb);
        slope = std::min(1.0, std::max(0.1, std::isfinite(slope) ? slope : 1.0));
        lastGainDb = gainDb;
        lastRmsDb = reached;
        gainDb += (rmsDb - reached) / slope;
    }
}

// Holds every sample at or under ceilingDb by turning the gain down smoothly round each peak
// instead of clipping it: the gain starts falling a couple of milliseconds before a peak
// (so nothing clicks) and recovers slowly after it (so nothing pumps). A looping buffer is
// treated as a ring, so the gain at its end runs straight into the gain at its start.
void limitPeaks(Sound& sound, double ceilingDb, double releaseSeconds) {
    const int frames = static_cast<int>(sound.left.size());
    if (frames == 0) {
        return;
    }
    const double ceiling = dbToGain(ceilingDb);
    const int ahead = framesOf(LimiterAheadSeconds);
    const double recover = 1.0 - std::exp(-1.0 / (releaseSeconds * SampleRate));
    auto at = [&](int i) { return sound.loops ? ((i % frames) + frames) % frames : i; };

    // The gain each frame needs on its own, then the least needed over the frames ahead.
    std::vector<double> need(frames);
    for (int i = 0; i < frames; i++) {
        double level = std::max(std::fabs(sound.left[i]), std::fabs(sound.right[i]));
        need[i] = level > ceiling ? ceiling / level : 1.0;
    }
    auto needAt = [&](int j) { return sound.loops || j < frames ? need[at(j)] : 1.0; };
    std::vector<double> hold(frames);
    std::deque<int> rising;   // frames of the window ahead whose need no later frame undercuts
    for (int j = 0; j < frames + ahead - 1; j++) {
        while (!rising.empty() && needAt(rising.back()) >= needAt(j)) {
            rising.pop_back();
        }
        rising.push_back(j);
        int i = j - ahead + 1;
        if (i >= 0) {
            while (rising.front() < i) {
                rising.pop_front();
            }
            hold[i] = needAt(rising.front());
        }
    }
    // The gain climbs back after each peak; a ring goes round twice, so its start sees the
    // gain its end left.
    std::vector<double> gain(frames);
    double current = 1.0;
    int passes = sound.loops ? 2 : 1;
    for (int pass = 0; pass < passes; pass++) {
        for (int i = 0; i < frames; i++) {
            current = std::min(hold[i], current + (1.0 - current) * recover);
            gain[i] = current;
        }
    }
    // Averaging over the look-ahead turns each step into a ramp that still reaches the
    // needed gain by the peak, since every frame averaged already looked ahead to it.
    auto gainAt = [&](int k) { return sound.loops || k >= 0 ? gain[at(k)] : 1.0; };
    double sum = 0.0;
    for (int k = 1 - ahead; k < 0; k++) {
        sum += gainAt(k);
    }
    for (int i = 0; i < frames; i++) {
        sum += gain[i];
        double smooth = std::min(sum / ahead, need[i]);
        sound.left[i] *= smooth;
        sound.right[i] *= smooth;
        sum -= gainAt(i + 1 - ahead);
    }
}

static void put16(std::string& bytes, uint32_t value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

static void put32(std::string& bytes, uint32_t value) {
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

static uint32_t toSample(double value) {
    double scaled = std::floor(std::max(-1.0, std::min(1.0, value)) * 32767.0 + 0.5);
    return static_cast<uint16_t>(static_cast<int16_t>(scaled));
}

std::string wavBytes(const Sound& sound) {
    constexpr uint32_t Channels = 2;
    constexpr uint32_t BytesPerFrame = Channels * 2;
    uint32_t dataBytes = static_cast<uint32_t>(sound.left.size()) * BytesPerFrame;
    std::string bytes;
    bytes.reserve(44 + dataBytes);
    bytes += "RIFF";
    put32(bytes, 36 + dataBytes);
    bytes += "WAVEfmt ";
    put32(bytes, 16);
    put16(bytes, 1);                          // PCM
    put16(bytes, Channels);
    put32(bytes, SampleRate);
    put32(bytes, SampleRate * BytesPerFrame);
    put16(bytes, BytesPerFrame);
    put16(bytes, 16);
    bytes += "data";
    put32(bytes, dataBytes);
    for (size_t i = 0; i < sound.left.size(); i++) {
        put16(bytes, toSample(sound.left[i]));
        put16(bytes, toSample(sound.right[i]));
    }
    return bytes;
}

bool writeWav(const std::string& path, const Sound& sound) {
    const std::string bytes = wavBytes(sound);
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}
