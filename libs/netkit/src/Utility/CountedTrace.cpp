#include "Utility/CountedTrace.h"

#include <utility>

#include "Utility/Trace.h"

namespace netkit {

void CountedTrace::Count(uint32_t ulEvents)
{
    if (ulEvents == 0) return;
    m_ullTotal.fetch_add(ulEvents, std::memory_order_relaxed);
    {
        std::lock_guard lock(m_mutex);
        m_ulPending += ulEvents;
    }
    Take(false);
}

void CountedTrace::Take(bool bNow)
{
    uint32_t ulCount = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_ulPending == 0) return;
        const auto tNow = std::chrono::steady_clock::now();
        if (!bNow && m_bWritten && tNow - m_tLastLine < PERIOD) return;
        m_bWritten = true;
        m_tLastLine = tNow;
        ulCount = std::exchange(m_ulPending, 0);
    }
    NK_TRACE(m_ulCategory, "%s: %u", m_what.c_str(), ulCount);
}

}  // namespace netkit
