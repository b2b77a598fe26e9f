/*
 * Keeps a named running total and its highest value, and traces the total on each addition if
 * tracing is on, or on request if the given mask shares a bit with the display setting.
 */
#include "Utility/TraceCounter.h"

#include <algorithm>
#include <cstdio>

#include "Utility/Trace.h"

namespace netkit {

TraceCounter::TraceCounter(uint32_t ulCategories, const char* szName) : m_ulCategories(ulCategories)
{
    std::snprintf(m_szName, sizeof m_szName, "%s", szName ? szName : "");
}

void TraceCounter::Add(uint32_t ulCount)
{
    m_ulValue += ulCount;
    m_ulMaximum = std::max(m_ulMaximum, m_ulValue);
    if (m_bTrace) NK_TRACE(1, "***Incrementing %s counter to %d***", m_szName, static_cast<int>(m_ulValue));
}

void TraceCounter::Display(uint8_t ucMask) const
{
    if ((static_cast<uint8_t>(m_bDisplay) & ucMask) != 0) NK_TRACE(1, "<%s counter value : %d>", m_szName, static_cast<int>(GetValue()));
}

}  // namespace netkit
