#pragma once
// Measures elapsed milliseconds with pauses; calls in the wrong state fail with
// "Invalid operation".
#include <cstdint>

#include "Utility/Time.h"

namespace netkit {

class Stopwatch {
public:
    enum State { RUNNING = 0, PAUSED = 1, STOPPED = 2 };

    Stopwatch() = default;
    virtual ~Stopwatch() = default;

    bool Start();
    int32_t Pause();
    bool Resume();
    int32_t Stop();
    uint32_t GetElapsed() const;
    State GetState() const { return m_eState; }

private:
    Time m_tStart;
    uint32_t m_ulElapsed = 0;
    State m_eState = STOPPED;
};

}  // namespace netkit
