#pragma once
// Test signals for the codec: PCM from sox-made WAV files and the quality measure.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace apctest {

struct Pcm {
    uint32_t rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
};

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Reads a 16-bit PCM WAV file; returns an empty Pcm when the file is not one.
inline Pcm ReadWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Pcm pcm;
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return pcm;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + at, b.begin() + at + 4);
        const uint32_t size = Le32(b, at + 4);
        const size_t body = at + 8;
        if (body + size > b.size()) break;
        if (id == "fmt ") {
            pcm.channels = b[body + 2] | b[body + 3] << 8;
            pcm.rate = Le32(b, body + 4);
        } else if (id == "data") {
            for (size_t i = 0; i + 1 < size; i += 2)
                pcm.samples.push_back(int16_t(b[body + i] | b[body + i + 1] << 8));
        }
        at = body + size + (size & 1);
    }
    return pcm;
}

// Has sox synthesise a two-tone WAV in a scratch directory and reads it back.
inline Pcm SoxTone(uint32_t rate, int channels, double seconds)
{
    char dir[] = "/tmp/apc_soxXXXXXX";
    if (!mkdtemp(dir)) return {};
    const std::string wav = std::string(dir) + "/tone.wav";
    const std::string cmd = "sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                            " -b 16 -e signed-integer " + wav + " synth " + std::to_string(seconds) +
                            " sine 440 sine 1250 vol 0.6 2>/dev/null";
    Pcm pcm;
    if (std::system(cmd.c_str()) == 0) pcm = ReadWav(wav);
    std::remove(wav.c_str());
    rmdir(dir);
    return pcm;
}

// Signal-to-noise ratio in dB of `decoded` against `reference`.
inline double SnrDb(const int16_t* reference, const int16_t* decoded, size_t count)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < count; ++i) {
        const double e = double(reference[i]) - double(decoded[i]);
        signal += double(reference[i]) * reference[i];
        noise += e * e;
    }
    return noise == 0 ? INFINITY : 10.0 * std::log10(signal / noise);
}

}  // namespace apctest
