#include "Utility/LocalClock.h"

#include <atomic>
#include <mutex>

#include "Utility/Platform.h"
#include "platwin/WinTime.h"

namespace netkit {

namespace {
// Kit threads read the clock while others may create it; the creation is made
// once under a lock so that the first users agree on one start count.
std::atomic<LocalClock*> gClock{nullptr};
std::mutex gClockLock;
}  // namespace

LocalClock::LocalClock()
{
    LARGE_INTEGER frequency, count;
    BOOL bResult = QueryPerformanceFrequency(&frequency);
    NK_CHECK(bResult==TRUE);
    bResult = QueryPerformanceCounter(&count);
    NK_CHECK(bResult==TRUE);
    m_ui64TicksPerMs = static_cast<uint64_t>(frequency.QuadPart) / 1000;
    if (m_ui64TicksPerMs == 0) m_ui64TicksPerMs = 1;
    m_i64StartCount = count.QuadPart;
}

LocalClock* LocalClock::GetInstance()
{
    LocalClock* clock = gClock.load(std::memory_order_acquire);
    if (clock) return clock;
    std::lock_guard lock(gClockLock);
    if (!gClock.load(std::memory_order_relaxed)) gClock.store(new LocalClock, std::memory_order_release);
    return gClock.load(std::memory_order_relaxed);
}

void LocalClock::DeleteInstance()
{
    std::lock_guard lock(gClockLock);
    delete gClock.exchange(nullptr);
}

Time LocalClock::GetTime() const
{
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return Time(static_cast<uint64_t>(count.QuadPart - m_i64StartCount) / m_ui64TicksPerMs);
}

}  // namespace netkit
