/*
 * Holds the transport's traffic counters and keeps them registered with the counter manager while
 * the object lives. Callers update a counter through the pointer Get returns; reading, printing
 * and resetting go to helpers working on the whole array.
 */
#include "Network/TransportCounters.h"

#include "Utility/CounterManager.h"

namespace netkit {

TransportCounters::TransportCounters()
    : m_aCounters{{"bps Sent", 2}, {"bps Recv", 2}, {"Packet Sent", 2}, {"Packet Recv", 2}, {"Packet Lost", 2}}
{
    if (CounterManager* pManager = CounterManager::GetInstance())
        for (auto& oCounter : m_aCounters) pManager->Register(&oCounter);
}

TransportCounters::~TransportCounters()
{
    // The manager was given the addresses of members, so they are withdrawn before the array goes.
    if (CounterManager* pManager = CounterManager::GetInstance())
        for (auto& oCounter : m_aCounters) pManager->Unregister(&oCounter);
}

PerfCounterFreq<uint32_t>* TransportCounters::Get(uint32_t ulIndex)
{
    // A bad index sets the last error and gives null.
    if (ulIndex >= NB_COUNTERS) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_PARAMETER_OUT_OF_RANGE, 0);
        return nullptr;
    }
    return &m_aCounters[ulIndex];
}

uint32_t TransportCounters::GetValue(uint32_t ulIndex, uint32_t ulField) const
{
    return PerfCounterArrayGetValue(m_aCounters, NB_COUNTERS, ulIndex, ulField);
}

void TransportCounters::PrintAll() const { PerfCounterArrayPrintAll(m_aCounters, NB_COUNTERS); }

void TransportCounters::ResetAll() { PerfCounterArrayResetAll(m_aCounters, NB_COUNTERS); }

}  // namespace netkit
