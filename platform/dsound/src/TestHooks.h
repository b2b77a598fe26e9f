#pragma once
// The layer's one seam for tests. The test library (plat_dsound_testing)
// installs its hooks here as its program starts; the programs install none,
// and every call then runs as it is, on the system's devices.
#include "dsound/DSound.h"
#include "dsound/DSoundOp.h"

#include <AL/alc.h>

#include <string>
#include <vector>

namespace dsound {

// A device opened in place of the system's devices.
struct StandInDevice {
    std::string name;  // listed alone, under this name
    std::string key;   // DirectSound objects created under one key share a device
    bool mono = false;
    bool staticHardwareOnly = false;  // no hardware voices for streaming buffers
};

class TestHooks {
public:
    // S_OK, or what this call of `op` answers instead of running.
    virtual HRESULT Fault(DSoundOp op) = 0;
    // Whether a device stands in for the system's now, and which.
    virtual bool StandIn(StandInDevice* device) = 0;
    // Opens that device and adds the context attributes it needs; on failure
    // nothing is left open.
    virtual HRESULT OpenStandIn(ALCdevice** device, std::vector<ALCint>* attributes) = 0;

protected:
    ~TestHooks() = default;
};

extern constinit TestHooks* gTestHooks;

inline HRESULT Fault(DSoundOp op) { return gTestHooks ? gTestHooks->Fault(op) : S_OK; }

}  // namespace dsound
