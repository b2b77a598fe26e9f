#pragma once
// The process's millisecond clock, counted from its creation on the performance
// counter.
#include <cstdint>

#include "Utility/Time.h"

namespace netkit {

class LocalClock {
public:
    static LocalClock* GetInstance();
    static void DeleteInstance();
    static Time Now() { return GetInstance()->GetTime(); }

    Time GetTime() const;
    static uint32_t GetUnitsPerSecond() { return 1000; }

private:
    LocalClock();

    uint64_t m_ui64TicksPerMs = 1;
    int64_t m_i64StartCount = 0;
};

}  // namespace netkit
