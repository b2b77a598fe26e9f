#pragma once
// A thread that runs call-backs when events are signalled, on a period, or on
// request from other threads. Everything it runs runs on its one thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "Utility/Callback.h"
#include "Utility/CriticalSection.h"
#include "Utility/EventHandler.h"
#include "Utility/ObjectThreadRoot.h"

namespace netkit {

class CallbackDispatcher : public CallbackThread<CallbackDispatcher> {
public:
    static constexpr uint32_t WAKEUP_EVENT_ID = 0;
    static constexpr uint32_t CALLBACK_EVENT_ID = 1;
    static constexpr uint32_t DONE_EVENT_ID = 2;
    static constexpr uint16_t MAX_NB_EVENTS = 10;

    explicit CallbackDispatcher(void* pOwner);
    ~CallbackDispatcher() override;

    void SetPeriodicCallback(CallbackFunction pfCallback, void* pContext, uint32_t ulPeriodMs);
    void ClearPeriodicCallback();
    // The returned event's handle is signalled by I/O completions.
    Event* RegisterEvent(CallbackFunction pfCallback, void* pContext);
    // Runs the call-back whenever the waitable (a socket's wait handle) is
    // signalled; only on the dispatcher thread. UnregisterEvent ends it.
    Event* RegisterWaitable(HANDLE hWaitable, CallbackFunction pfCallback, void* pContext);
    void UnregisterEvent(Event* pEvent);
    // Runs the function on the dispatcher thread and returns once it has run;
    // after Stop it returns at once. Must not be called from the dispatcher thread.
    void PostCall(CallbackFunction pfCallback, void* pContext);
    bool Stop(uint32_t ulMilliseconds);

private:
    void Loop(uint32_t);
    void RunPeriodic();

    void* m_pOwner;
    EventHandler m_oEventsA;
    EventHandler m_oEventsB;
    Event* m_pWakeUpEvent;
    Event* m_pPostEvent;
    Event* m_pDoneEvent;
    CriticalSection m_csPost;
    CriticalSection m_csPeriodic;
    std::unique_ptr<Callback> m_pPeriodic;
    uint32_t m_ulPeriod = 0;
    // When the periodic call-back last ran (the loop's thread only).
    std::chrono::steady_clock::time_point m_tLastPeriodic;
    std::atomic<bool> m_bStop{false};
};

}  // namespace netkit
