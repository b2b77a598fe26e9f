#pragma once
// PCM a test generates, a seekable source of it behind the stream call-backs,
// and comparisons of the rendered mix with the PCM it should sound as.
#include "SoundFixture.h"

#include "platwin/WinTime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace soundtest {

// Noise from a fixed seed: any gap, repeat or shift shows sample by sample.
inline std::vector<int16_t> Noise(size_t samples, uint32_t seed = 1)
{
    std::vector<int16_t> out(samples);
    for (int16_t& s : out) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int16_t>(int32_t(seed >> 16) - 32768) / 2;
    }
    return out;
}

inline std::vector<uint8_t> Bytes(const std::vector<int16_t>& pcm)
{
    std::vector<uint8_t> b(pcm.size() * 2);
    std::memcpy(b.data(), pcm.data(), b.size());
    return b;
}

// A stream source over bytes in memory. Every call-back may run on the
// notification worker; the counters are read by the test.
struct PcmSource {
    std::vector<uint8_t> bytes;
    uint32_t frequency = kRate, bits = 16, channels = 1;
    std::atomic<size_t> position{0};
    std::atomic<int> infos{0}, reads{0}, seeks{0}, closes{0};
    std::atomic<int> chunks{0}, loops{0}, ends{0};  // the stream's events
    bool failInfo = false;
    std::atomic<int> failReadAt{0};  // the read call that fails (1-based), 0 none
    // A slow read first waits (5 s at most) for the test to have seen it
    // started: a test descheduled for a while cannot miss it.
    std::atomic<int> slowReadMs{0};
    std::atomic<bool> inRead{false}, readSeen{false}, readDone{false};

    static int Info(const char*, uint32_t* bytes, uint32_t* frequency, uint32_t* bits, uint32_t* channels,
                    void* user)
    {
        auto* s = static_cast<PcmSource*>(user);
        ++s->infos;
        if (s->failInfo) return 0;
        s->position = 0;
        *bytes = static_cast<uint32_t>(s->bytes.size());
        *frequency = s->frequency;
        *bits = s->bits;
        *channels = s->channels;
        return 1;
    }
    static int Read(void* destination, uint32_t bytes, void* user)
    {
        auto* s = static_cast<PcmSource*>(user);
        s->inRead = true;
        const int call = ++s->reads;
        if (s->slowReadMs) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!s->readSeen && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(s->slowReadMs.load()));
        }
        const size_t at = s->position;
        const bool ok = call != s->failReadAt && at + bytes <= s->bytes.size();
        if (ok) {
            std::memcpy(destination, s->bytes.data() + at, bytes);
            s->position = at + bytes;
        }
        s->readDone = true;
        s->inRead = false;
        return ok;
    }
    static int32_t Seek(int32_t offset, uint32_t origin, void* user)
    {
        auto* s = static_cast<PcmSource*>(user);
        ++s->seeks;
        const int64_t base = origin == SOUND_SEEK_SET ? 0
                             : origin == SOUND_SEEK_CUR ? int64_t(s->position)
                             : origin == SOUND_SEEK_END ? int64_t(s->bytes.size())
                                                        : -1;
        const int64_t target = base + offset;
        if (base < 0 || target < 0 || target > int64_t(s->bytes.size())) return -1;
        s->position = size_t(target);
        return int32_t(target);
    }
    static int Close(void* user)
    {
        ++static_cast<PcmSource*>(user)->closes;
        return 1;
    }
    static void OnChunk(SoundManager*, SoundStream*, void* user) { ++static_cast<PcmSource*>(user)->chunks; }
    static void OnLoop(SoundManager*, SoundStream*, void* user) { ++static_cast<PcmSource*>(user)->loops; }
    static void OnEnd(SoundManager*, SoundStream*, void* user) { ++static_cast<PcmSource*>(user)->ends; }
    static constexpr SoundStreamEvents kEvents{OnEnd, OnLoop, OnChunk};
};

// Waits for a counter a worker raises.
inline bool WaitAtLeast(const std::atomic<int>& value, int atLeast, int milliseconds = 5000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (value < atLeast && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return value >= atLeast;
}

// The largest difference between the rendered stereo frames from `first` on
// and the 16-bit PCM `expected` (mono sounds in both channels), counted in
// 16-bit steps. `expected` frames beyond its end are silence.
inline double MaxError(const std::vector<float>& out, const std::vector<int16_t>& expected, uint32_t channels,
                       size_t first = 0, size_t count = SIZE_MAX, size_t expectedFirst = 0)
{
    const size_t frames = std::min(out.size() / 2 - first, count);
    double worst = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < 2; ++c) {
            const size_t at = (expectedFirst + i) * channels + (channels == 2 ? c : 0);
            const double want = at < expected.size() ? expected[at] / 32768.0 : 0.0;
            worst = std::max(worst, std::abs(double(out[2 * (first + i) + c]) - want) * 32768.0);
        }
    }
    return worst;
}

// The offset of `out`'s left channel (from `first`, `count` frames) against
// `expected` (from `expectedFirst`) with the highest correlation, within ±span.
inline int BestLag(const std::vector<float>& out, const std::vector<int16_t>& expected, uint32_t channels,
                   size_t first, size_t count, size_t expectedFirst, int span)
{
    int best = 0;
    double bestValue = -1e300;
    for (int lag = -span; lag <= span; ++lag) {
        double sum = 0.0;
        for (size_t i = 0; i < count; ++i) {
            const int64_t e = int64_t(expectedFirst + i) + lag;
            if (e < 0 || size_t(e) * channels >= expected.size()) continue;
            sum += double(out[2 * (first + i)]) * expected[size_t(e) * channels];
        }
        if (sum > bestValue) {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

}  // namespace soundtest
