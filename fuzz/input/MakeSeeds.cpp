// Writes the seed corpus of the effect-file fuzz target with the effect file
// writer: input_fuzz_seeds <corpus dir>.
#include "SeedFiles.h"
#include "forcwriter/ForcWriter.h"

#include <cstdio>
#include <string>

namespace {

// The result only points at the caller's arrays and block, so they must outlive its use. The block
// size is in bytes and must fit the effect type, and a null envelope means none.
DIEFFECT Description(DWORD* axes, LONG* direction, DIENVELOPE* envelope, void* block, DWORD blockSize)
{
    DIEFFECT d{};
    d.dwSize = DIEFFECT_SIZE;
    d.dwFlags = DIEFF_OBJECTOFFSETS | DIEFF_CARTESIAN;
    d.dwDuration = 500000;
    d.dwGain = 10000;
    d.dwTriggerButton = DIEB_NOTRIGGER;
    d.cAxes = 2;
    d.rgdwAxes = axes;
    d.rglDirection = direction;
    d.lpEnvelope = envelope;
    d.lpvTypeSpecificParams = block;
    d.cbTypeSpecificParams = blockSize;
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = seeds::CorpusDir(argc, argv);
    if (dir.empty()) return 2;
    // Under DIEFF_OBJECTOFFSETS these are byte offsets into the device's data, so 0 and 4 name two
    // neighbouring four-byte axis values.
    DWORD axes[] = {0, 4};
    LONG direction[] = {1, -1};
    DIENVELOPE envelope{DIENVELOPE_SIZE, 2000, 100000, 0, 50000};
    DICONSTANTFORCE constant{-5000};
    DIRAMPFORCE ramp{-10000, 10000};
    // DirectInput times are in microseconds: a period of 20000 is 50 Hz, so the 500000 duration
    // holds 25 waves.
    DIPERIODIC periodic{8000, 0, 0, 20000};
    // One condition per axis, 24 bytes each, which gives the 48 passed as the block size below.
    DICONDITION conditions[2] = {{0, 6000, 6000, 10000, 10000, 100}, {0, 6000, 6000, 10000, 10000, 100}};

    bool ok = true;
    ok &= forc::Save(dir + "/every_kind.ffe",
                     {forc::Effect::FromDescription("Push", GUID_ConstantForce,
                                                    Description(axes, direction, &envelope, &constant, 4)),
                      forc::Effect::FromDescription("Slope", GUID_RampForce,
                                                    Description(axes, direction, nullptr, &ramp, 8)),
                      forc::Effect::FromDescription("Wave", GUID_Triangle,
                                                    Description(axes, direction, &envelope, &periodic, 16)),
                      forc::Effect::FromDescription("Spring", GUID_Spring,
                                                    Description(axes, direction, nullptr, conditions, 48))});
    // Only name and type are set, so the file shows what the writer makes of an effect with
    // everything else at its defaults.
    forc::Effect bare;
    bare.name = "Bare";
    bare.type = GUID_Damper;
    ok &= forc::Save(dir + "/bare.ffe", {bare});
    forc::Effect odd = bare;
    odd.axisCount = 1;
    // The sizes disagree with the layout on purpose: one axis needs four bytes but gets six, and
    // the envelope's 12 bytes are fewer than the 16 its four DWORD values take.
    odd.chunks = {{forc::kAxes, {1, 0, 0, 0, 2, 3}}, {forc::kEnvelope, std::vector<uint8_t>(12, 7)}};
    ok &= forc::Save(dir + "/odd_sizes.ffe", {odd, bare});
    return seeds::Finish(ok, dir);
}
