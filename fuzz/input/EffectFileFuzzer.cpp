// Untrusted effect files through the reader, then every effect of a loaded
// set through a device table's accessors, which read the blocks the record sized.
#include "input/InputEffectFile.h"
#include "input/InputEffects.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A device whose effects accept everything: the table's loops run to the end.
class QuietEffect final : public IDirectInputEffect {
public:
    // The counts are constants because nothing here is reference counted: the effect is a member
    // of QuietDevice, so Release must not delete it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SetParameters(const DIEFFECT*, DWORD) override { return DI_OK; }
    HRESULT Start(DWORD, DWORD) override { return DI_OK; }
    HRESULT Stop() override { return DI_OK; }
    HRESULT Download() override { return DI_OK; }
    HRESULT Unload() override { return DI_OK; }
};

// Refuses queries about capabilities, objects, properties and state, but creates any effect asked
// for, so the table gets effect objects to work on without hardware.
class QuietDevice final : public IDirectInputDevice7 {
public:
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetCapabilities(DIDEVCAPS*) override { return DIERR_UNSUPPORTED; }
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA, void*, DWORD) override { return DIERR_UNSUPPORTED; }
    HRESULT GetProperty(DIPROPID, DIPROPHEADER*) override { return DIERR_UNSUPPORTED; }
    HRESULT SetProperty(DIPROPID, const DIPROPHEADER*) override { return DIERR_UNSUPPORTED; }
    HRESULT Acquire() override { return DI_OK; }
    HRESULT Unacquire() override { return DI_OK; }
    HRESULT GetDeviceState(DWORD, void*) override { return DIERR_UNSUPPORTED; }
    HRESULT SetDataFormat(const DIDATAFORMAT*) override { return DIERR_UNSUPPORTED; }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return DI_OK; }
    // Each call hands out the same embedded effect, whatever the GUID. The pointer stays valid
    // only as long as the device.
    HRESULT CreateEffect(REFGUID, const DIEFFECT*, IDirectInputEffect** out, void*) override
    {
        *out = &effect;
        return DI_OK;
    }
    HRESULT Poll() override { return DI_NOEFFECT; }

    QuietEffect effect;
};

// Reads each part of one effect and, for most parts, writes the same values back. A setter runs
// only after its getter succeeded, so it is not handed an unfilled structure.
void Exercise(CInputDeviceEffects& table, int set, int i)
{
    InputEffectDescription info;
    table.GetDescription(set, i, &info);
    InputEffectParams params;
    if (table.GetParams(set, i, &params)) table.SetParams(set, i, &params);
    // Axis and direction arrays hold as many values as the record's axis count.
    DWORD axes[64] = {};
    LONG direction[64] = {};
    // The accessors take no buffer size, so this test is what keeps them inside the 64-entry
    // arrays; a record with 65 axes skips both pairs.
    if (params.axisCount <= 64) {
        if (table.GetAxes(set, i, axes)) table.SetAxes(set, i, axes);
        if (table.GetDirection(set, i, direction)) table.SetDirection(set, i, direction);
    }
    InputEffectEnvelope envelope;
    if (table.GetEnvelope(set, i, &envelope)) table.SetEnvelope(set, i, &envelope);
    DICONDITION conditions[2];
    if (table.GetCondition(set, i, conditions)) table.SetCondition(set, i, conditions);
    DIPERIODIC periodic;
    if (table.GetPeriodic(set, i, &periodic)) table.SetPeriodic(set, i, &periodic);
    LONG magnitude;
    table.GetConstantForce(set, i, &magnitude);
    DIRAMPFORCE ramp;
    if (table.GetRamp(set, i, &ramp)) table.SetRamp(set, i, &ramp);
    table.Apply(set, i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process id keeps fuzzers running side by side from overwriting each other's file.
    static const std::string path = "/tmp/input_fuzz_" + std::to_string(getpid()) + ".ffe";
    // The static initialiser registers the removal once, not per input. Since path was constructed
    // before the registration, the handler runs before path is destroyed at exit.
    static const int cleanup = std::atexit([] { std::remove(path.c_str()); });
    (void)cleanup;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes, which must be on disk before LoadFile opens the path.
    std::fclose(f);

    CInputEffectManager manager;
    const int set = manager.LoadFile(path.c_str());
    if (set < 0) return 0;
    // Locals go in reverse order, so the table is destroyed before the device and manager it
    // points to.
    QuietDevice device;
    CInputDeviceEffects table(&device, &manager);
    // The objects have to exist before the set is exercised and started.
    table.CreateEffectObjects(set);
    for (int i = 0; i < table.Count(set); ++i) Exercise(table, set, i);
    table.Start(set);
    table.Stop(set);
    table.Release(set);
    return 0;
}
