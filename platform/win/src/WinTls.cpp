/*
 * Hands out up to 64 slot indexes, shared by the whole process, with a separate value per thread
 * behind each. The lock guards only the table of used slots; the values are thread-local and need
 * none.
 */
#include "platwin/WinTls.h"

#include <array>
#include <cerrno>
#include <mutex>

#include "platwin/WinError.h"

namespace {

constexpr DWORD kSlots = 64;
std::mutex gSlotsLock;
std::array<bool, kSlots> gSlotUsed{};
thread_local std::array<void*, kSlots> tValues{};

}  // namespace

DWORD TlsAlloc()
{
    std::lock_guard lock(gSlotsLock);
    // The lowest free index is taken, so a freed slot is reused first.
    for (DWORD i = 0; i < kSlots; ++i) {
        if (!gSlotUsed[i]) {
            gSlotUsed[i] = true;
            return i;
        }
    }
    SetLastError(ENOMEM);
    return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index)
{
    std::lock_guard lock(gSlotsLock);
    if (index >= kSlots || !gSlotUsed[index]) {
        SetLastError(EINVAL);
        return FALSE;
    }
    gSlotUsed[index] = false;
    return TRUE;
}

void* TlsGetValue(DWORD index)
{
    if (index >= kSlots) {
        SetLastError(EINVAL);
        return nullptr;
    }
    // Clears the error so the caller can tell a stored null from a bad index.
    SetLastError(0);
    return tValues[index];
}

BOOL TlsSetValue(DWORD index, void* value)
{
    // Only the range is checked, not whether the slot was allocated.
    if (index >= kSlots) {
        SetLastError(EINVAL);
        return FALSE;
    }
    tValues[index] = value;
    return TRUE;
}
