// The loopback device and the staged faults of DSoundLoopback.h, served
// through the layer's test hooks, which this file installs as the program
// starts.
#include "dsound/DSoundLoopback.h"

#include "DirectSound.h"

#include <optional>
#include <string>

namespace {

using dsound::LayerGuard;
using dsound::LayerLock;

// The result that a chosen operation answers, and how many more of its calls will answer it.
struct Injected {
    HRESULT result = S_OK;
    int remaining = 0;
};

LPALCRENDERSAMPLESSOFT RenderSamples()
{
    // Looked up on the first call and kept; null when the library lacks the extension.
    static const auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    return render;
}

// Every member is used under the layer's lock.
class Staging final : public dsound::TestHooks {
public:
    // The hooks are in force for exactly as long as this object lives; afterwards dsound::Fault
    // answers S_OK again.
    Staging() { dsound::gTestHooks = this; }
    ~Staging() { dsound::gTestHooks = nullptr; }

    // Each failing call uses up one of the count: after DSoundFailNext with times 2, two calls
    // fail and the third runs.
    HRESULT Fault(DSoundOp op) override
    {
        LayerGuard guard(LayerLock());
        Injected& f = faults[static_cast<int>(op)];
        if (f.remaining <= 0) return S_OK;
        --f.remaining;
        return f.result;
    }

    bool StandIn(dsound::StandInDevice* device) override
    {
        LayerGuard guard(LayerLock());
        if (!loopback) return false;
        device->name = "Loopback";
        // Equal options give equal keys, so their objects share a device, while any difference
        // separates them: "22050 2" against "22050 2 static".
        device->key = std::to_string(loopback->frequency) + ' ' + std::to_string(loopback->channels) +
                      (loopback->staticHardwareOnly ? " static" : "");
        device->mono = loopback->channels == 1;
        device->staticHardwareOnly = loopback->staticHardwareOnly;
        return true;
    }

    HRESULT OpenStandIn(ALCdevice** device, std::vector<ALCint>* attributes) override
    {
        LayerGuard guard(LayerLock());
        if (!loopback) return DSERR_NODRIVER;
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
            alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        // The render function is required here because DSoundRenderLoopback calls it without
        // testing it.
        if (!open || !supported || !RenderSamples()) return DSERR_NODRIVER;
        const ALCint channels = loopback->channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT;
        const auto frequency = static_cast<ALCint>(loopback->frequency);
        ALCdevice* opened = open(nullptr);
        if (!opened) return DSERR_NODRIVER;
        // The format can be asked about only once the device is open, so a refusal has to close it
        // again.
        if (!supported(opened, frequency, channels, ALC_FLOAT_SOFT)) {
            alcCloseDevice(opened);
            return DSERR_BADFORMAT;
        }
        *device = opened;
        *attributes = {ALC_FORMAT_CHANNELS_SOFT, channels, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY,
                       frequency, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE};
        return DS_OK;
    }

    std::optional<DSoundLoopbackOptions> loopback;
    // Indexed by operation; Count is the size, not an operation.
    Injected faults[static_cast<int>(DSoundOp::Count)];
};

// Its constructor runs at program start. gTestHooks is constant-initialized, so no later
// initialization can overwrite the pointer.
Staging gStaging;

}  // namespace

HRESULT DSoundUseLoopback(const DSoundLoopbackOptions* options)
{
    // Options are checked before the selection changes, so bad ones leave the previous selection
    // in place.
    if (options && (options->channels < 1 || options->channels > 2 || options->frequency < DSBFREQUENCY_MIN ||
                    options->frequency > 192000))
        return DSERR_INVALIDPARAM;
    LayerGuard guard(LayerLock());
    if (options)
        gStaging.loopback = *options;
    else
        gStaging.loopback.reset();
    return DS_OK;
}

HRESULT DSoundRenderLoopback(IDirectSound* directSound, float* samples, DWORD frames)
{
    // The cast also gives null for a null pointer.
    auto* object = dynamic_cast<dsound::DirectSoundObject*>(directSound);
    if (!object) return DSERR_INVALIDPARAM;
    LayerGuard guard(LayerLock());
    dsound::AlDevice* device = object->Device();
    if (!device->IsStandIn() || !samples) return DSERR_INVALIDCALL;
    // The caller's array must hold frames times channels floats, so 100 stereo frames need 200.
    RenderSamples()(device->Handle(), samples, static_cast<ALCsizei>(frames));
    return DS_OK;
}

void DSoundFailNext(DSoundOp op, HRESULT result, int times)
{
    // Keeps the index within the table.
    if (op >= DSoundOp::Count) return;
    LayerGuard guard(LayerLock());
    // Replaces what was staged for this operation instead of adding to it; a count of zero or less
    // stages nothing.
    gStaging.faults[static_cast<int>(op)] = {result, times};
}

void DSoundClearFaults()
{
    LayerGuard guard(LayerLock());
    for (Injected& f : gStaging.faults) f = {};
}
