#pragma once
// A named event counter that can trace its increments and display its value.
#include <cstdint>

namespace netkit {

class TraceCounter {
public:
    TraceCounter(uint32_t ulCategories, const char* szName);
    virtual ~TraceCounter() = default;

    virtual uint32_t GetValue() const { return m_ulValue; }
    uint32_t GetMaximum() const { return m_ulMaximum; }
    const char* GetName() const { return m_szName; }

    void SetDisplayCategories(uint32_t ulMask) { m_bDisplay = (ulMask & m_ulCategories) != 0; }
    void SetTraceCategories(uint32_t ulMask) { m_bTrace = (ulMask & m_ulCategories) != 0; }
    void SetDisplay(bool bOn) { m_bDisplay = bOn; }
    void SetTrace(bool bOn) { m_bTrace = bOn; }

    void Increment() { Add(1); }
    void Add(uint32_t ulCount);
    void Display(uint8_t ucMask) const;

private:
    char m_szName[80];
    uint32_t m_ulValue = 0;
    uint32_t m_ulMaximum = 0;
    uint32_t m_ulCategories;
    bool m_bTrace = false;
    bool m_bDisplay = false;
};

// Reports the highest value the counter has reached.
class MaxTraceCounter : public TraceCounter {
public:
    using TraceCounter::TraceCounter;
    uint32_t GetValue() const override { return GetMaximum(); }
};

}  // namespace netkit
