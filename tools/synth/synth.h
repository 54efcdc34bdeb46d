// synth.h: the small note and instrument layer the sound generator builds every effect and
// music track with: stereo buffers, oscillators, envelopes, drums, filters and the WAV writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int SampleRate = 22050;  // sample frames per second, as the game opens the mixer

// Levels of the mix. The game plays music at the mixer's full volume with effects on top,
// and the mixer adds the samples and clips the sum, so the loudest music peak plus three
// effects at their peaks must stay under full scale: 0.200 + 3 x 0.266 of it leaves about
// 0.2%. The music sits a little under -20 dBFS RMS with its peaks limited 8.5 dB above
// that, and the effects are made dense enough that their loudest moments stand about 6 dB
// over the music.
constexpr double MusicRmsDb = -22.5;
constexpr double MusicCeilingDb = -14.0;
constexpr double EffectCeilingDb = -11.5;

// A stereo buffer of samples in -1..1. A looping buffer wraps every write past its end round
// to its start, so a note still ringing when a music track ends sounds on at its beginning.
struct Sound {
    std::vector<double> left;
    std::vector<double> right;
    bool loops = false;
};

Sound makeSound(int frames, bool loops);
int framesOf(double seconds);
double noteHz(int midi);                 // equal temperament, A4 = midi 69 = 440 Hz
double dbToGain(double db);

// The seeded generator behind every bit of noise, so the files come out the same each build.
struct Rng {
    uint32_t state = 0x2545F491u;
    uint32_t next();
    double uniform();                    // -1..1
};

enum Wave { WaveSquare, WaveTriangle, WaveSaw, WaveSine, WaveNoise };

// An oscillator voice. Times in seconds; vibrato depth and slide in semitones.
struct Instrument {
    Wave wave = WaveSquare;
    double duty = 0.5;                   // square pulse width, 0..1
    double attack = 0.004;
    double decay = 0.1;                  // time constant of the fall from peak to sustain
    double sustain = 0.7;
    double release = 0.05;
    double vibratoDepth = 0.0;
    double vibratoRate = 5.5;            // Hz
    double vibratoDelay = 0.15;
    double slide = 0.0;                  // pitch change over the whole held note
    double noiseHz = 0.0;                // noise voices: how often the value changes, 0 for every sample
};

// One note: sounds from startFrame, held gateFrames, then releases. Pan -1 left .. 1 right.
void playNote(Sound& out, const Instrument& inst, int startFrame, int gateFrames, double hz,
              double gain, double pan, Rng& rng);

// Percussion in the chip style: a falling sine thump, a noise snare with a tone, and hats.
void playKick(Sound& out, int startFrame, double gain, Rng& rng);
void playSnare(Sound& out, int startFrame, double gain, Rng& rng);
void playHat(Sound& out, int startFrame, double seconds, double gain, double pan, Rng& rng);

// A plain mono sample buffer and its filters, for effects shaped sample by sample.
struct OnePole {
    double coeff = 0.0;
    double state = 0.0;
    void setCutoff(double hz);
    double lowpass(double x);
    double highpass(double x);
};

// A resonant band-pass (RBJ cookbook, 0 dB peak), retunable per sample for sweeps.
struct BandPass {
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void tune(double hz, double q);
    double run(double x);
};

// Adds a mono signal into the buffer from startFrame with a constant pan.
void addMono(Sound& out, const std::vector<double>& mono, int startFrame, double gain, double pan);

struct Levels {
    double peakDb;
    double rmsDb;
};
Levels measure(const Sound& sound);
// The RMS level of the loudest stretch of the given length: how loud a short effect sounds.
double loudestRmsDb(const Sound& sound, double seconds);

// Scales the whole buffer so its loudest sample sits at peakDb.
void normalisePeak(Sound& sound, double peakDb);
// Turns the gain down round every peak above ceilingDb, so none passes it; the gain comes
// back over about releaseSeconds after each peak.
void limitPeaks(Sound& sound, double ceilingDb, double releaseSeconds);
// Scales the buffer to rmsDb with limitPeaks holding its peaks at ceilingDb.
void normaliseLimited(Sound& sound, double rmsDb, double ceilingDb, double releaseSeconds);

// The bytes of a WAV file of 16-bit stereo PCM at SampleRate.
std::string wavBytes(const Sound& sound);
// Writes wavBytes(sound) to path; false when the file cannot be written.
bool writeWav(const std::string& path, const Sound& sound);
