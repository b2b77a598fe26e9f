#pragma once
// What a player hears over a run of the game: OpenAL Soft's wave-file output
// selected for the program (a configuration of its own and the wave driver),
// the file read back as 16-bit stereo, and a sound sought in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestDir.h"

namespace e2e {

// The wave driver writing `file` while alive; the environment is set back after.
class WaveOutput {
public:
    explicit WaveOutput(const std::string& file)
        : file_(std::filesystem::absolute(file).string()),
          conf_(std::filesystem::absolute("alsoft-wave.conf").string())
    {
        // The limiter off: a mix that would clip reaches full scale instead
        // of being turned down.
        TestDir::Write(conf_, "[general]\nfrequency = 22050\nchannels = stereo\nsample-type = int16\n"
                              "output-limiter = false\n[wave]\nfile = " + file_ + "\n");
        Set("ALSOFT_DRIVERS", "wave");
        Set("ALSOFT_CONF", conf_.c_str());
    }
    ~WaveOutput()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    WaveOutput(const WaveOutput&) = delete;
    WaveOutput& operator=(const WaveOutput&) = delete;

private:
    void Set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        setenv(name, value, 1);
    }

    std::string file_, conf_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Wave {
    uint32_t rate = 0;
    std::vector<int16_t> samples;  // interleaved stereo
    double Seconds() const { return rate ? double(samples.size() / 2) / rate : 0; }
};

// The file as written, also when the program ended before the driver could
// write the sizes into its header: the data runs to the end of the file.
inline Wave ReadWave(const std::string& path)
{
    Wave wave;
    const std::string bytes = TestDir::Read(path);
    auto word = [&](size_t at, size_t n) {
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
        return v;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return wave;
    uint32_t channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = word(at + 4, 4);
        if (id == "fmt " && at + 24 <= bytes.size()) {
            channels = word(at + 10, 2);
            wave.rate = word(at + 12, 4);
            bits = word(at + 22, 2);
        } else if (id == "data") {
            EXPECT_EQ(channels, 2u);
            EXPECT_EQ(bits, 16u);
            const size_t frames = (bytes.size() - at - 8) / 4;
            wave.samples.resize(frames * 2);
            std::memcpy(wave.samples.data(), bytes.data() + at + 8, frames * 4);
            return wave;
        }
        at += 8 + size + (size & 1);
    }
    return wave;
}

// How closely a sound heard somewhere from `from` to `to` seconds into the
// wave (both channels together) follows `pcm`, mono at the wave's rate: the
// greatest normalised correlation over those starts, 1 for the sound alone
// at any level and about 0 where it is not. Both are halved in rate (pairs
// of samples added): what sets the demo's sounds apart lies below 5 kHz, and
// the search takes a quarter of the time.
inline double BestMatch(const Wave& wave, const std::vector<int16_t>& pcm, double from, double to)
{
    std::vector<double> t;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) t.push_back(double(pcm[i]) + pcm[i + 1]);
    double tt = 0;
    for (double v : t) tt += v * v;
    const size_t frames = wave.samples.size() / 2;
    const size_t first = size_t(std::max(0.0, from) * wave.rate) / 2;
    const size_t last = std::min(frames, size_t(std::max(0.0, to) * wave.rate) + 2 * t.size()) / 2;
    std::vector<double> m;
    for (size_t k = first; k < last; ++k)
        m.push_back(double(wave.samples[4 * k]) + wave.samples[4 * k + 1] + wave.samples[4 * k + 2] +
                    wave.samples[4 * k + 3]);
    if (tt <= 0 || m.size() < t.size()) return 0;
    double energy = 0, best = 0;
    for (size_t i = 0; i < t.size(); ++i) energy += m[i] * m[i];
    for (size_t lag = 0; lag + t.size() <= m.size(); ++lag) {
        if (lag > 0) energy += m[lag + t.size() - 1] * m[lag + t.size() - 1] - m[lag - 1] * m[lag - 1];
        double dot = 0;
        for (size_t i = 0; i < t.size(); ++i) dot += m[lag + i] * t[i];
        if (energy > 0) best = std::max(best, dot / std::sqrt(tt * energy));
    }
    return best;
}

}  // namespace e2e
