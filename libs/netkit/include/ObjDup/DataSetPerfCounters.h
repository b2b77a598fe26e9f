#pragma once
// The three counters of one data-set class: "Update" per update asked,
// "UpdateSent" per update that reached a station, "UpdateMsgSent" per message.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Utility/PerfCounter.h"

namespace netkit {

class DataSetPerfCounters {
public:
    explicit DataSetPerfCounters(const char* szName) : m_szName(szName) {}
    ~DataSetPerfCounters();
    DataSetPerfCounters(const DataSetPerfCounters&) = delete;
    DataSetPerfCounters& operator=(const DataSetPerfCounters&) = delete;

    void Register();
    void Unregister();
    void CountUpdate(uint32_t ulNbMessagesSent);

    const char* GetName() const { return m_szName; }
    bool IsRegistered() const { return m_bRegistered; }
    // The totals of the current period, for reports and checks.
    int32_t GetUpdates() const { return m_lUpdates; }
    int32_t GetUpdatesSent() const { return m_lUpdatesSent; }
    int32_t GetMessagesSent() const { return m_lMessagesSent; }

private:
    const char* m_szName;
    std::unique_ptr<PerfCounterFreq<int32_t>> m_pUpdate;
    std::unique_ptr<PerfCounterFreq<int32_t>> m_pUpdateSent;
    std::unique_ptr<PerfCounterFreq<int32_t>> m_pUpdateMsgSent;
    bool m_bRegistered = false;
    std::atomic<int32_t> m_lUpdates{0};
    std::atomic<int32_t> m_lUpdatesSent{0};
    std::atomic<int32_t> m_lMessagesSent{0};
};

}  // namespace netkit
