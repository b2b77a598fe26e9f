#pragma once
// The result type and the general results of the multimedia calls.
#include "platwin/WinTypes.h"

using MMRESULT = UINT;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
