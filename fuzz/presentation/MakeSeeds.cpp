// Writes the seed corpus of the sound file fuzz target with the APC encoder
// and the WAV file writer: presentation_fuzz_seeds <corpus dir>.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "adpcm/ApcCodec.h"
#include "wavwriter/WavWriter.h"

namespace {

// Turns sine waves of several lengths into three APC files and one WAV file. Sine makes the
// samples, Apc encodes them or Bytes lays them out for the WAV, and Save writes the result. main
// calls Adpcm_Init before the first encoding and returns 1 if a save fails.
std::vector<int16_t> Sine(size_t samples)
{
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i) out[i] = int16_t(std::lround(16000 * std::sin(0.07 * double(i))));
    return out;
}

std::vector<uint8_t> Apc(const std::vector<int16_t>& pcm, bool stereo)
{
    // The codec counts in bytes: 1001 samples make 2002.
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    uint32_t size = 0;
    Adpcm_GetAdpcmSize(bytes, &size, stereo);
    std::vector<uint8_t> apc(size);
    Adpcm_Encode(pcm.data(), bytes, apc.data(), size, 22050, stereo);
    return apc;
}

std::vector<uint8_t> Bytes(const std::vector<int16_t>& pcm)
{
    std::vector<uint8_t> out(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        // Low byte first on any host: 0x1234 becomes 0x34, 0x12.
        out[2 * i] = uint8_t(pcm[i]);
        out[2 * i + 1] = uint8_t(uint16_t(pcm[i]) >> 8);
    }
    return out;
}

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) { return wav::Save(path, bytes); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    Adpcm_Init(ADPCM_VERSION);
    const std::string dir = argv[1];
    bool ok = true;
    // With &= a failed save does not stop the later ones.
    ok &= Save(dir + "/mono_odd.apc", Apc(Sine(1001), false));
    ok &= Save(dir + "/stereo.apc", Apc(Sine(1200), true));
    std::vector<uint8_t> cut = Apc(Sine(3000), false);
    // The kept half is still encoded as part of 3000 samples, so its data ends early.
    cut.resize(cut.size() / 2);
    ok &= Save(dir + "/cut.apc", cut);
    ok &= Save(dir + "/mono16.wav", wav::Build(wav::Format{1, 1, 22050, 16, 16}, Bytes(Sine(500))));
    return ok ? 0 : 1;
}
