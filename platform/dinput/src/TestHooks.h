#pragma once
// The layer's one seam for tests. The test library (plat_dinput_testing)
// installs its hooks here as its program starts; the programs install none,
// and every call then runs as it is.
#include "platwin/WinTypes.h"

namespace dinput {

class TestHooks {
public:
    // True, with the result to answer, when this call of `method` must fail.
    virtual bool Fail(const char* method, HRESULT* result) = 0;

protected:
    ~TestHooks() = default;
};

extern constinit TestHooks* gTestHooks;

// Checked at the top of each call that tests can make fail.
inline bool StagedFailure(const char* method, HRESULT* result)
{
    return gTestHooks && gTestHooks->Fail(method, result);
}

} // namespace dinput
