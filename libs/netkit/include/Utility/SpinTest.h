#pragma once
// A bounded polling wait: a loop goes on while its condition is unmet and Test
// says to keep waiting. Test sleeps one step each time and traces progress.
#include <cstdint>

#include "Utility/Time.h"

namespace netkit {

class SpinTest {
public:
    enum Mode { MODE_WARN = 1, MODE_CHECK = 2, MODE_GIVE_UP = 3 };
    static constexpr uint32_t NO_TIMEOUT = 0xFFFFFFFF;

    SpinTest(uint32_t ulStepMs, uint32_t ulTimeoutMs);

    void SetProgressTrace(uint32_t ulPeriodMs, uint32_t ulCategory);
    void SetModeWarn() { m_eMode = MODE_WARN; }
    void SetModeCheck() { m_eMode = MODE_CHECK; }
    void SetModeGiveUp() { m_eMode = MODE_GIVE_UP; }
    uint32_t GetTimeout() const { return m_ulTimeout; }
    uint32_t GetElapsed() const { return m_ulElapsed; }

    bool Test(const char* szFile, int iLine, const char* szCondition);

private:
    Mode m_eMode = MODE_WARN;
    uint32_t m_ulTimeout;
    Time m_tStart;
    uint32_t m_ulElapsed = 0;
    uint32_t m_ulStep;
    uint32_t m_ulTracePeriod = 1000;
    uint32_t m_ulTraceCategory = 0x20000;
};

}  // namespace netkit

// Waits while `condition` holds, as the spin test allows.
#define NK_SPIN_WHILE(spin, condition) \
    while ((condition) && (spin).Test(__FILE__, __LINE__, #condition)) {}
