#pragma once
// Performance counters: values accumulate over a period; each period's end
// keeps the last value, minimum, maximum, average and total. T is uint32_t for
// the transport's counters and int32_t for the data sets'.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

// What the counter manager closes once a second.
class PeriodicCounter {
public:
    virtual ~PeriodicCounter() = default;
    virtual void EndPeriod() = 0;
    virtual void Print(uint32_t ulMask) const = 0;
};

constexpr uint32_t PERF_COUNTER_PRINT_CATEGORY = 0x80000;

enum PerfCounterField : uint32_t {
    PERFCOUNTER_LAST = 1,
    PERFCOUNTER_AVERAGE = 2,
    PERFCOUNTER_MINIMUM = 3,
    PERFCOUNTER_MAXIMUM = 4,
    PERFCOUNTER_TOTAL = 5,
};

template <class T>
class PerfCounter {
public:
    PerfCounter(const char* szName, uint32_t ulCategories) : m_ulCategories(ulCategories)
    {
        std::snprintf(m_szName, sizeof m_szName, "%s", szName ? szName : "");
    }
    virtual ~PerfCounter() = default;

    virtual void CountPeriod() { ++m_ulNbPeriods; }
    virtual void Print(uint32_t ulMask) const
    {
        if (ulMask & m_ulCategories)
            NK_TRACE(PERF_COUNTER_PRINT_CATEGORY, "Counter %s: %5.2f, Mn= %5.2f, Mx=%5.2f", m_szName,
                     static_cast<double>(m_Last.load()), static_cast<double>(m_Minimum.load()),
                     static_cast<double>(m_Maximum.load()));
    }

    const char* GetName() const { return m_szName; }
    uint32_t GetCategories() const { return m_ulCategories; }
    void SetCategories(uint32_t ulCategories) { m_ulCategories = ulCategories; }
    uint32_t GetNbPeriods() const { return m_ulNbPeriods; }

    T GetValue(uint32_t ulField) const
    {
        switch (ulField) {
        case PERFCOUNTER_LAST: return m_Last;
        case PERFCOUNTER_AVERAGE: return m_Average;
        case PERFCOUNTER_MINIMUM: return m_Minimum;
        case PERFCOUNTER_MAXIMUM: return m_Maximum;
        case PERFCOUNTER_TOTAL: return m_Total;
        default:
            NK_CHECK(false);
            return 0;
        }
    }
    // Everything counted so far, the open period's count included: also where
    // no counter manager closes the periods.
    T GetCounted() const { return m_Total + m_Accumulator; }
    // Minimum, maximum and last value are kept.
    void Reset()
    {
        m_Accumulator = m_Average = m_Total = 0;
        m_ulNbPeriods = 0;
    }

protected:
    // Values are atomic: transport threads add while the counter manager's
    // thread closes periods and other threads read them.
    std::atomic<T> m_Minimum{0};
    std::atomic<T> m_Maximum{0};
    std::atomic<T> m_Last{0};
    std::atomic<uint32_t> m_ulNbPeriods{0};
    char m_szName[80];
    uint32_t m_ulCategories;
    std::atomic<T> m_Accumulator{0};
    std::atomic<T> m_Average{0};
    std::atomic<T> m_Total{0};
};

template <class T>
class PerfCounterFreq : public PerfCounter<T>, public PeriodicCounter {
public:
    using PerfCounter<T>::PerfCounter;

    void EndPeriod() override
    {
        const T value = this->m_Accumulator.exchange(0);
        this->m_Last = value;
        this->m_Total += value;
        this->CountPeriod();
        if (this->m_ulNbPeriods == 1) {
            this->m_Minimum = value;
            this->m_Average = value;
        } else {
            this->m_Average = this->m_Total.load() / static_cast<T>(this->m_ulNbPeriods.load());
            this->m_Minimum = std::min(this->m_Minimum.load(), value);
        }
        this->m_Maximum = std::max(this->m_Maximum.load(), value);
    }
    void Print(uint32_t ulMask) const override
    {
        if (ulMask & this->m_ulCategories)
            NK_TRACE(PERF_COUNTER_PRINT_CATEGORY, "Counter %s: %5.2f, T=%5.2f, Mn= %5.2f, Mx=%5.2f, A=%5.2f",
                     this->m_szName, static_cast<double>(this->m_Last.load()),
                     static_cast<double>(this->m_Total.load()), static_cast<double>(this->m_Minimum.load()),
                     static_cast<double>(this->m_Maximum.load()), static_cast<double>(this->m_Average.load()));
    }
    virtual void Add(T value) { this->m_Accumulator += value; }
    // Takes off at most what the current period holds, so that an unsigned
    // counter never wraps round.
    void Subtract(T value)
    {
        T current = this->m_Accumulator.load();
        while (!this->m_Accumulator.compare_exchange_weak(current, current - std::min(current, value))) {}
    }
};

// Operations over an array of counters.
template <class Counter>
auto PerfCounterArrayGetValue(const Counter* pCounters, uint32_t ulNbCounters, uint32_t ulIndex, uint32_t ulField)
    -> decltype(pCounters->GetValue(ulField))
{
    if (ulIndex >= ulNbCounters) return 0;
    return pCounters[ulIndex].GetValue(ulField);
}

template <class Counter>
void PerfCounterArrayPrintAll(const Counter* pCounters, uint32_t ulNbCounters)
{
    for (uint32_t i = 0; i < ulNbCounters; ++i) pCounters[i].Print(0xFFFFFFFF);
}

template <class Counter>
void PerfCounterArrayResetAll(Counter* pCounters, uint32_t ulNbCounters)
{
    for (uint32_t i = 0; i < ulNbCounters; ++i) pCounters[i].Reset();
}

// A value record built on the stack by generated data-set code.
class PerfCounterSample {
public:
    virtual ~PerfCounterSample() = default;
    virtual void Reset() { m_ulFirst = m_ulSecond = 0; }
    virtual bool Accept() { return true; }
    virtual void CountFirst() { ++m_ulFirst; }
    virtual void CountSecond() { ++m_ulSecond; }
    virtual void Finish() {}
    uint32_t GetFirst() const { return m_ulFirst; }
    uint32_t GetSecond() const { return m_ulSecond; }

private:
    uint32_t m_ulFirst = 0;
    uint32_t m_ulSecond = 0;
};

}  // namespace netkit
