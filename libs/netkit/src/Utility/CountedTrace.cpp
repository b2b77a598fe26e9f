/*
 * Condenses frequent events into occasional trace lines. Count and CountDetailed both go through
 * Add, which raises the total and the pending count, then lets Take write a line if PERIOD has
 * passed since the last one.
 */
#include "Utility/CountedTrace.h"

#include <cstdio>
#include <utility>

#include "Utility/Trace.h"

namespace netkit {

namespace {
// Room for a station, an object and a reason.
constexpr size_t kDetailsSize = 256;
}  // namespace

void CountedTrace::Count(uint32_t ulEvents) { Add(ulEvents, nullptr, nullptr); }

void CountedTrace::CountDetailed(const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    Add(1, szFormat, &args);
    va_end(args);
}

void CountedTrace::Add(uint32_t ulEvents, const char* szFormat, va_list* pArgs)
{
    if (ulEvents == 0) return;
    m_ullTotal.fetch_add(ulEvents, std::memory_order_relaxed);
    {
        std::lock_guard lock(m_mutex);
        // Only the event that opens a batch supplies details; later ones are just counted.
        if (m_ulPending == 0 && szFormat) {
            char szDetails[kDetailsSize];
            std::vsnprintf(szDetails, sizeof szDetails, szFormat, *pArgs);
            m_first = szDetails;
        }
        m_ulPending += ulEvents;
    }
    Take(false);
}

void CountedTrace::Take(bool bNow)
{
    uint32_t ulCount = 0;
    std::string first;
    {
        std::lock_guard lock(m_mutex);
        if (m_ulPending == 0) return;
        const auto tNow = std::chrono::steady_clock::now();
        // The first event is written at once. Five more within PERIOD stay pending, and one after
        // it writes a count of 6.
        if (!bNow && m_bWritten && tNow - m_tLastLine < PERIOD) return;
        m_bWritten = true;
        m_tLastLine = tNow;
        // Emptied under the lock, so the trace itself is written outside it.
        ulCount = std::exchange(m_ulPending, 0);
        first = std::exchange(m_first, {});
    }
    if (first.empty())
        NK_TRACE(m_ulCategory, "%s: %u", m_what.c_str(), ulCount);
    else
        NK_TRACE(m_ulCategory, "%s: %u, the first: %s", m_what.c_str(), ulCount, first.c_str());
}

}  // namespace netkit
