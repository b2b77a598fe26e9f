#pragma once
// What a player hears over a run of the game: OpenAL Soft's wave-file output
// selected for the program (a configuration of its own and the wave driver),
// the file read back as 16-bit stereo, and demorun's timeline of what showed
// when ("[demorun] at MS ms (since MS ms): WHAT": the change came between the
// two), so that each stretch of sound is judged by the page it played on,
// and a sound the player set off is sought around the moment of its key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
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

struct Scene {
    double since, at;  // the change came between the two, in seconds since demorun started
    std::string what;
};

inline std::vector<Scene> Timeline(const std::string& trace)
{
    std::vector<Scene> scenes;
    const std::regex line(R"(\[demorun\] at (\d+) ms \(since (\d+) ms\): ([^\n]*))");
    for (auto m = std::sregex_iterator(trace.begin(), trace.end(), line); m != std::sregex_iterator(); ++m)
        scenes.push_back({std::stod((*m)[2]) / 1000.0, std::stod((*m)[1]) / 1000.0, (*m)[3]});
    return scenes;
}

// The longest stretch, in seconds, of 50 ms blocks without a sample above
// -60 dBFS from `from` to `to` seconds into the wave.
inline double LongestSilence(const Wave& wave, double from, double to)
{
    const size_t block = wave.rate / 20;
    const size_t first = size_t(std::max(0.0, from) * wave.rate) / block;
    const size_t last = std::min(size_t(std::max(0.0, to) * wave.rate), wave.samples.size() / 2) / block;
    size_t run = 0, longest = 0;
    for (size_t b = first; b < last; ++b) {
        bool heard = false;
        for (size_t i = b * block * 2; i < (b + 1) * block * 2 && !heard; ++i) heard = std::abs(wave.samples[i]) > 33;
        run = heard ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return double(longest) / 20.0;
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

// Scenes that play music, one after the other, are never silent together
// for more than 2 s, and nothing reaches full scale. The wave starts with the
// last sound device the timeline saw opened. Each stretch is judged where it
// surely lies in the wave, whenever in their intervals the device opened and
// the scenes changed, less half a second at each end for music fading in or
// out.
inline void ExpectMusicOnEveryPageAndNoClipping(const Wave& wave, const std::vector<Scene>& timeline,
                                                const std::vector<std::string>& musicScenes)
{
    ASSERT_GT(wave.rate, 0u) << "no wave written";
    const Scene* device = nullptr;
    for (const Scene& s : timeline)
        if (s.what == "sound on") device = &s;
    ASSERT_NE(device, nullptr) << "no sound device in the timeline";
    const auto music = [&](const Scene& s) {
        return std::find(musicScenes.begin(), musicScenes.end(), s.what) != musicScenes.end();
    };
    double judged = 0;
    for (size_t i = 0; i < timeline.size();) {
        if (timeline[i].since < device->at || !music(timeline[i])) {
            ++i;
            continue;
        }
        // A stretch ends at a scene without music, and where a pass took
        // long enough to hide a silence of its own (loading a race).
        std::string scenes;
        const double from = timeline[i].at + 0.5 - device->since;
        double end = device->since + wave.Seconds();
        for (bool first = true; i < timeline.size(); ++i, first = false) {
            if (timeline[i].what.rfind("sound ", 0) == 0) continue;
            if (!music(timeline[i]) || (!first && timeline[i].at - timeline[i].since > 0.5)) {
                end = std::min(end, timeline[i].since);
                break;
            }
            scenes += (scenes.empty() ? "" : ", ") + timeline[i].what;
        }
        const double to = end - 0.5 - device->at;
        if (to <= from) continue;
        judged += to - from;
        EXPECT_LE(LongestSilence(wave, from, to), 2.0) << scenes << ", from " << from << " s to " << to << " s";
    }
    EXPECT_GT(judged, 3.0) << "too little music to judge";
    int peak = 0;
    size_t at = 0;
    for (size_t i = 0; i < wave.samples.size(); ++i)
        if (std::abs(int(wave.samples[i])) > peak) peak = std::abs(int(wave.samples[i])), at = i;
    EXPECT_LT(peak, 32767) << "full scale at " << double(at / 2) / wave.rate << " s";
}

}  // namespace e2e
