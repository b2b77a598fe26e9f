/*
 * Makes callbacks on one dedicated thread that sleeps until an event needs it. Loop waits on
 * m_oEventsA, which holds a wake-up event, a post event and the registered events, the latter
 * carrying their Callback as user data. PostCall lends the loop a callback and blocks on
 * m_oEventsB until it has been made. The periodic callback is kept apart under m_csPeriodic and
 * run from the same loop. Stop raises m_bStop and wakes the thread.
 */
#include "Utility/CallbackDispatcher.h"

#include "Utility/Platform.h"
#include "platwin/WinHandle.h"
#include "platwin/WinThread.h"

namespace netkit {

CallbackDispatcher::CallbackDispatcher(void* pOwner)
    : CallbackThread("CallbackDispatcher", this, &CallbackDispatcher::Loop, 0),
      m_pOwner(pOwner),
      m_oEventsA(MAX_NB_EVENTS),
      m_oEventsB(1),
      m_pWakeUpEvent(m_oEventsA.AddEvent(WAKEUP_EVENT_ID)),
      m_pPostEvent(m_oEventsA.AddEvent(CALLBACK_EVENT_ID)),
      m_pDoneEvent(m_oEventsB.AddEvent(DONE_EVENT_ID))
{
    // The thread starts only here, once the events that Loop uses have been created.
    const bool bLaunched = Launch();
    NK_CHECK(bLaunched);
}

CallbackDispatcher::~CallbackDispatcher()
{
    ClearPeriodicCallback();
    if (!Stop(5000)) {
        SystemError::SignalLast(0);
        // The thread still uses what follows; it must end before we go.
        Wait(INFINITE);
    }
    m_oEventsA.RemoveEvent(m_pWakeUpEvent);
    m_oEventsA.RemoveEvent(m_pPostEvent);
    m_oEventsB.RemoveEvent(m_pDoneEvent);
}

void CallbackDispatcher::SetPeriodicCallback(CallbackFunction pfCallback, void* pContext, uint32_t ulPeriodMs)
{
    {
        ScopedCS lock(m_csPeriodic, "CallbackDispatcher::SetPeriodicCallback");
        m_pPeriodic = std::make_unique<Callback>(pfCallback, pContext);
        m_ulPeriod = ulPeriodMs;
    }
    // The loop may be in an endless wait; waking it makes it work out a timeout from the new
    // period.
    m_pWakeUpEvent->Set();
}

void CallbackDispatcher::ClearPeriodicCallback()
{
    ScopedCS lock(m_csPeriodic, "CallbackDispatcher::ClearPeriodicCallback");
    m_pPeriodic.reset();
    m_ulPeriod = 0;
}

Event* CallbackDispatcher::RegisterEvent(CallbackFunction pfCallback, void* pContext)
{
    return m_oEventsA.AddEvent(CALLBACK_EVENT_ID, new Callback(pfCallback, pContext));
}

Event* CallbackDispatcher::RegisterWaitable(HANDLE hWaitable, CallbackFunction pfCallback, void* pContext)
{
    // The handle goes into the array that Loop waits on, so this is expected on the dispatcher
    // thread, when no wait is in progress.
    NK_CHECK(GetCurrentThreadId() == GetThreadId());
    return m_oEventsA.AddWaitable(CALLBACK_EVENT_ID, hWaitable, new Callback(pfCallback, pContext));
}

void CallbackDispatcher::UnregisterEvent(Event* pEvent)
{
    NK_CHECK(pEvent!=NULL);
    if (!pEvent) return;
    // Fetched first because RemoveEvent deletes the Event; the Callback was allocated at
    // registration and is freed here.
    auto* pCallback = static_cast<Callback*>(pEvent->GetUserData());
    NK_CHECK(pCallback!=NULL);
    m_oEventsA.RemoveEvent(pEvent);
    delete pCallback;
}

void CallbackDispatcher::PostCall(CallbackFunction pfCallback, void* pContext)
{
    // Held until the call is done, since there is a single post slot. Do not call this from the
    // dispatcher thread: it would wait for itself.
    ScopedCS lock(m_csPost, "CallbackDispatcher::PostCall");
    // A stopped loop would never answer.
    if (m_bStop) return;
    Callback oCallback(pfCallback, pContext);
    m_pDoneEvent->Reset();
    m_pPostEvent->SetUserData(&oCallback);
    m_pPostEvent->Set();
    Event* pDone = nullptr;
    m_oEventsB.Wait(INFINITE, &pDone);
    m_pPostEvent->SetUserData(nullptr);
}

bool CallbackDispatcher::Stop(uint32_t ulMilliseconds)
{
    if (!IsLaunched()) return true;
    {
        // Lets a posted call in progress finish first.
        ScopedCS lock(m_csPost, "CallbackDispatcher::Stop");
        m_bStop = true;
    }
    m_pWakeUpEvent->Set();
    return Wait(ulMilliseconds);
}

void CallbackDispatcher::RunPeriodic()
{
    m_tLastPeriodic = std::chrono::steady_clock::now();
    // Works on a copy, so the callback runs without m_csPeriodic held and may set or clear the
    // periodic callback itself. The copy stays empty if it was cleared in the meantime.
    Callback oPeriodic;
    {
        ScopedCS lock(m_csPeriodic, "CallbackDispatcher::Loop");
        if (m_pPeriodic) oPeriodic = *m_pPeriodic;
    }
    if (oPeriodic.GetFunction() && !m_bStop) oPeriodic.Call(m_pOwner);
}

void CallbackDispatcher::Loop(uint32_t)
{
    m_tLastPeriodic = std::chrono::steady_clock::now();
    while (!m_bStop) {
        uint32_t ulPeriod;
        {
            ScopedCS lock(m_csPeriodic, "CallbackDispatcher::Loop");
            ulPeriod = m_pPeriodic ? m_ulPeriod : INFINITE;
        }
        // The period counts from the last run, so that a stream of events
        // cannot hold the periodic call-back back.
        uint32_t ulWait = INFINITE;
        if (ulPeriod != INFINITE) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - m_tLastPeriodic)
                                     .count();
            // With a period of 100 ms and an event handled 30 ms after the last run, the next wait
            // is 70 ms; from 100 ms on the callback runs without a wait.
            if (elapsed >= ulPeriod) {
                RunPeriodic();
                continue;
            }
            ulWait = ulPeriod - static_cast<uint32_t>(elapsed);
        }
        Event* pEvent = nullptr;
        if (!m_oEventsA.Wait(ulWait, &pEvent)) {
            // With a period set, a timeout is the normal outcome, and the next pass checks the
            // elapsed time again.
            if (ulPeriod == INFINITE) SystemError::SignalLast(0);
            continue;
        }
        switch (pEvent->GetId()) {
        case WAKEUP_EVENT_ID:
            break;
        case CALLBACK_EVENT_ID:
            if (auto* pCallback = static_cast<Callback*>(pEvent->GetUserData())) pCallback->Call(m_pOwner);
            // Registered events share this id, so only the pointer tells whether a PostCall is
            // waiting for an answer.
            if (pEvent == m_pPostEvent) m_pDoneEvent->Set();
            break;
        default:
            NK_CHECK(false);
            break;
        }
    }
    // A PostCall that raced with the stop must not wait for ever.
    m_pDoneEvent->Set();
}

}  // namespace netkit
