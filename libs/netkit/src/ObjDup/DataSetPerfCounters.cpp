/*
 * Counts the updates of a data set, those that led to messages, and the messages themselves. The
 * totals are kept in plain members and mirrored in named counters, which exist between Register
 * and Unregister and are listed with the counter manager if there is one.
 */
#include "ObjDup/DataSetPerfCounters.h"

#include <cstdio>

#include "Utility/CounterManager.h"
#include "Utility/Platform.h"

namespace netkit {

namespace {

std::unique_ptr<PerfCounterFreq<int32_t>> MakeCounter(const char* szDataSet, const char* szCounter)
{
    char szName[80];
    // Longer names are cut to 79 characters plus the terminator.
    std::snprintf(szName, sizeof szName, "%s::%s", szDataSet, szCounter);
    auto pCounter = std::make_unique<PerfCounterFreq<int32_t>>(szName, 0xFFFFFFFF);
    if (CounterManager::HasInstance()) CounterManager::GetInstance()->Register(pCounter.get());
    return pCounter;
}

void DropCounter(std::unique_ptr<PerfCounterFreq<int32_t>>& pCounter)
{
    // The manager was given a raw pointer, so the counter is taken off its list before it is
    // destroyed.
    if (CounterManager::HasInstance()) CounterManager::GetInstance()->Unregister(pCounter.get());
    pCounter.reset();
}

}  // namespace

DataSetPerfCounters::~DataSetPerfCounters()
{
    if (m_bRegistered) Unregister();
}

void DataSetPerfCounters::Register()
{
    NK_CHECK(!m_bRegistered);
    if (m_bRegistered) return;
    m_bRegistered = true;
    m_pUpdate = MakeCounter(m_szName, "Update");
    m_pUpdateSent = MakeCounter(m_szName, "UpdateSent");
    m_pUpdateMsgSent = MakeCounter(m_szName, "UpdateMsgSent");
}

void DataSetPerfCounters::Unregister()
{
    NK_CHECK(m_bRegistered);
    if (!m_bRegistered) return;
    DropCounter(m_pUpdate);
    DropCounter(m_pUpdateSent);
    DropCounter(m_pUpdateMsgSent);
    m_bRegistered = false;
}

void DataSetPerfCounters::CountUpdate(uint32_t ulNbMessagesSent)
{
    NK_CHECK(m_bRegistered);
    ++m_lUpdates;
    if (m_pUpdate) m_pUpdate->Add(1);
    // An update that sent nothing counts only as an update. Calls with 0 and then 3 messages leave
    // 2 updates, 1 update sent and 3 messages sent.
    if (ulNbMessagesSent == 0) return;
    ++m_lUpdatesSent;
    m_lMessagesSent += static_cast<int32_t>(ulNbMessagesSent);
    if (m_pUpdateSent) m_pUpdateSent->Add(1);
    if (m_pUpdateMsgSent) m_pUpdateMsgSent->Add(static_cast<int32_t>(ulNbMessagesSent));
}

}  // namespace netkit
