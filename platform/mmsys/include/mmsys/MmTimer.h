#pragma once
// The multimedia timer with the shapes of the Win32 calls. One timer thread
// serves every timer, so the call-backs of all timers run one at a time.
#include "platwin/WinTypes.h"

using MMRESULT = UINT;
using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                DWORD_PTR reserved2);

constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

// Calls `callback` every `delay` milliseconds (once with TIME_ONESHOT) on the
// timer thread. Returns the timer's id, never reused while the process runs,
// or 0 for a delay of 0, a null call-back or flags other than the above.
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Stops the timer. When its call-back is running on the timer thread the call
// waits for it to return, so that nothing of the timer runs afterwards (even
// when the call-back has killed its own timer: the answer is then
// MMSYSERR_INVALPARAM); a call-back may kill its own timer, or another, without waiting.
MMRESULT timeKillEvent(UINT timerId);
