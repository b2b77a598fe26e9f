#pragma once
// Failures staged by tests (DInputTesting.h), checked at the top of each call.
#include "platwin/WinTypes.h"

namespace dinput {

// True, with the staged result, when the next call of method must fail.
bool StagedFailure(const char* method, HRESULT* result);

} // namespace dinput
