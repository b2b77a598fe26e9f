#pragma once
// Support for tests of the sound layer and the libraries above it (the
// library plat_dsound_testing; no program links it).
//
// Loopback: while it is selected, the layer's only device renders into
// memory instead of a sound card, and time passes for it only while the
// caller renders, so cursors, notifications and levels are deterministic.
//
// Faults: the next calls of a chosen operation answer a chosen result, so that
// callers can be taken through their failure paths.
#include "dsound/DSound.h"
#include "dsound/DSoundOp.h"

struct DSoundLoopbackOptions {
    DWORD frequency = 22050;
    DWORD channels = 2;  // 1 or 2
    // The device reports its voices as hardware buffers for static sounds
    // only, as cards without hardware streaming did.
    BOOL staticHardwareOnly = FALSE;
};

// Selects the loopback device for the DirectSoundCreate calls that follow (null
// selects the system's devices again). Devices already created are unchanged.
HRESULT DSoundUseLoopback(const DSoundLoopbackOptions* options);
// Renders `frames` frames of interleaved float samples from the loopback
// device of `directSound`; DSERR_INVALIDCALL when it has no loopback device.
HRESULT DSoundRenderLoopback(IDirectSound* directSound, float* samples, DWORD frames);

// The next `times` calls of `op` (from any object) fail with `result`.
void DSoundFailNext(DSoundOp op, HRESULT result, int times = 1);
void DSoundClearFaults();
