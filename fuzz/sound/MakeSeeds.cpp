// Writes the seed corpus of the WAV fuzz target with the WAV file writer:
// sound_fuzz_seeds <corpus dir>.
#include "SeedFiles.h"
#include "wavwriter/WavWriter.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// `samples` counts single values, not frames, so two-channel data gets half as many frames: 400
// values make 200 stereo frames. At half amplitude nothing clips.
std::vector<uint8_t> Sine(size_t samples, int bits)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < samples; ++i) {
        const double s = 0.5 * std::sin(0.07 * double(i));
        if (bits == 8) {
            // 8-bit WAV samples are unsigned with silence at 128, so the wave swings between about
            // 64 and 192.
            out.push_back(uint8_t(128 + std::lround(s * 127)));
        } else {
            const int16_t v = int16_t(std::lround(s * 32767));
            // Low byte first, as WAV stores 16-bit samples.
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string dir = seeds::CorpusDir(argc, argv);
    if (dir.empty()) return 2;
    bool ok = true;
    // `&=` doesn't short-circuit: after a failed write the remaining seeds are still tried, and
    // Finish reports once.
    ok &= wav::Save(dir + "/mono16.wav", wav::Build(wav::Format{1, 1, 22050, 16, 16}, Sine(300, 16)));
    ok &= wav::Save(dir + "/stereo8.wav", wav::Build(wav::Format{1, 2, 11025, 8, 18}, Sine(400, 8)));
    // Longer than its circular buffer at 8000 Hz: opened as a stream.
    ok &= wav::Save(dir + "/stream8.wav", wav::Build(wav::Format{1, 1, 8000, 8, 16}, Sine(9000, 8)));
    const wav::Format wide{1, 1, 22050, 16, 24};
    ok &= wav::Save(dir + "/wide_fmt_list.wav",
                    wav::Build({wav::FmtChunk(wide), {"LIST", {'I', 'N', 'F', 'O', 'x'}, {}},
                                wav::DataChunk(Sine(100, 16))}));
    wav::Chunk past = wav::DataChunk(Sine(50, 16));
    // The data holds only 100 bytes (50 samples of 2), but its header now claims 5000.
    past.size = 5000;
    ok &= wav::Save(dir + "/data_past_end.wav", wav::Build({wav::FmtChunk(wav::Format{}), past}));
    return seeds::Finish(ok, dir);
}
