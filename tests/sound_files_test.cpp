// sound_files_test.cpp: the fifteen sound files the build writes into ./data/ load as the mixer
// expects them (22,050 Hz, 16-bit, stereo PCM), the music tracks are long, audible loops, and
// music with effects over it leaves the mixer room enough never to clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Wav {
    bool valid = false;
    std::string problem;
    std::vector<int16_t> samples;   // interleaved left, right
};

uint32_t read16(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
}

uint32_t read32(const std::string& bytes, size_t at) {
    return read16(bytes, at) | read16(bytes, at + 2) << 16;
}

Wav readWav(const std::string& path) {
    Wav wav;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        wav.problem = "missing";
        return wav;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        wav.problem = "not a RIFF WAVE file";
        return wav;
    }
    if (read32(bytes, 4) != bytes.size() - 8) {
        wav.problem = "RIFF size does not match the file";
        return wav;
    }
    bool format = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string id = bytes.substr(at, 4);
        size_t size = read32(bytes, at + 4);
        size_t body = at + 8;
        if (body + size > bytes.size()) {
            wav.problem = "chunk " + id + " runs past the end";
            return wav;
        }
        if (id == "fmt ") {
            format = size >= 16 && read16(bytes, body) == 1 && read16(bytes, body + 2) == 2 &&
                     read32(bytes, body + 4) == 22050 && read32(bytes, body + 8) == 22050 * 4 &&
                     read16(bytes, body + 12) == 4 && read16(bytes, body + 14) == 16;
            if (!format) {
                wav.problem = "not 22,050 Hz 16-bit stereo PCM";
                return wav;
            }
        } else if (id == "data") {
            if (!format || size % 4 != 0) {
                wav.problem = "data before format, or a partial frame";
                return wav;
            }
            for (size_t i = 0; i < size; i += 2) {
                wav.samples.push_back(static_cast<int16_t>(read16(bytes, body + i)));
            }
            wav.valid = true;
            return wav;
        }
        at = body + size + (size & 1);
    }
    wav.problem = "no data chunk";
    return wav;
}

double seconds(const Wav& wav) {
    return wav.samples.size() / 2 / 22050.0;
}

int peak(const Wav& wav) {
    int loudest = 0;
    for (int16_t sample : wav.samples) {
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    return loudest;
}

const char* const effectFiles[] = {
    "beep.wav", "click.wav", "shoot.wav", "miss.wav", "hit.wav", "whirl.wav",
    "gameover.wav", "money.wav", "nextlevel.wav", "talk1.wav", "talk2.wav", "talk3.wav",
};
const char* const musicFiles[] = {"menu.wav", "ingame.wav", "danger.wav"};

}  // namespace

TEST(SoundFiles, EffectsAreShortAudiblePcm) {
    for (const char* name : effectFiles) {
        SCOPED_TRACE(name);
        Wav wav = readWav(std::string("./data/") + name);
        ASSERT_TRUE(wav.valid) << wav.problem;
        EXPECT_GT(seconds(wav), 0.02);
        EXPECT_LT(seconds(wav), 3.0);
        EXPECT_GT(peak(wav), 3000);      // louder than -21 dBFS somewhere
        EXPECT_LT(peak(wav), 32767);     // never clipped
    }
}

TEST(SoundFiles, MusicTracksAreLongLoudLoops) {
    for (const char* name : musicFiles) {
        SCOPED_TRACE(name);
        Wav wav = readWav(std::string("./data/") + name);
        ASSERT_TRUE(wav.valid) << wav.problem;
        EXPECT_GE(seconds(wav), 30.0);
        EXPECT_LT(peak(wav), 32767);

        double sum = 0.0;
        for (int16_t sample : wav.samples) {
            sum += static_cast<double>(sample) * sample;
        }
        double rms = std::sqrt(sum / wav.samples.size());
        EXPECT_GT(rms, 2000.0);          // about -24 dBFS: music, not near-silence

        // The track repeats forever, so the step from its last frame back to its first must
        // be no bigger than the ordinary steps between neighbouring frames inside it.
        size_t frames = wav.samples.size() / 2;
        for (size_t channel = 0; channel < 2; channel++) {
            double steps = 0.0;
            for (size_t i = 1; i < frames; i++) {
                steps += std::abs(wav.samples[2 * i + channel] - wav.samples[2 * (i - 1) + channel]);
            }
            double meanStep = steps / (frames - 1);
            int seam = std::abs(wav.samples[channel] - wav.samples[2 * (frames - 1) + channel]);
            EXPECT_LT(seam, 4.0 * meanStep + 50.0) << "channel " << channel;
        }
    }
}

// The mixer adds the music (at full volume) and every playing effect sample by sample and
// clips the sum at full scale. Over the loudest track, any three effects at their peaks at
// once, the three loudest among them, must still come out under it.
TEST(SoundFiles, MusicWithThreeEffectsNeverReachesFullScale) {
    int music = 0;
    for (const char* name : musicFiles) {
        Wav wav = readWav(std::string("./data/") + name);
        ASSERT_TRUE(wav.valid) << name << ": " << wav.problem;
        music = std::max(music, peak(wav));
    }
    std::vector<int> effects;
    for (const char* name : effectFiles) {
        Wav wav = readWav(std::string("./data/") + name);
        ASSERT_TRUE(wav.valid) << name << ": " << wav.problem;
        effects.push_back(peak(wav));
    }
    std::sort(effects.begin(), effects.end(), std::greater<int>());
    int worst = music + effects[0] + effects[1] + effects[2];
    EXPECT_LT(worst, 32767) << "music peak " << music << " + effects " << effects[0] << " + "
                            << effects[1] << " + " << effects[2];
}
