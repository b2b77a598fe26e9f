#pragma once
// What a player heard over a run of demorun, placed on its timeline of what
// showed when (demorun/TraceLines.h): each stretch of sound judged by the
// page it played on, and a sound the game set off sought around the moment it
// traced it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "SessionAudio.h"
#include "demorun/TraceLines.h"

namespace e2e {

// The last sound device the timeline saw opened ("sound on"): the wave
// begins with it, between the line's two times. Null when none opened.
inline const demotrace::Scene* LastSoundDevice(const std::vector<demotrace::Scene>& timeline)
{
    const demotrace::Scene* device = nullptr;
    for (const demotrace::Scene& scene : timeline)
        if (scene.what == "sound on") device = &scene;
    return device;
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

// Scenes that play music, one after the other, are never silent together
// for more than 2 s, and nothing reaches full scale. The wave starts with the
// last sound device the timeline saw opened. Each stretch is judged where it
// surely lies in the wave, whenever in their intervals the device opened and
// the scenes changed, less half a second at each end for music fading in or
// out.
inline void ExpectMusicOnEveryPageAndNoClipping(const Wave& wave, const std::vector<demotrace::Scene>& timeline,
                                                const std::vector<std::string>& musicScenes)
{
    ASSERT_GT(wave.rate, 0u) << "no wave written";
    const demotrace::Scene* device = LastSoundDevice(timeline);
    ASSERT_NE(device, nullptr) << "no sound device in the timeline";
    const auto music = [&](const demotrace::Scene& s) {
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
