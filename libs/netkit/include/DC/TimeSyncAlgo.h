#pragma once
// Keeps a secondary's cluster clock in step with the primary's: the secondary
// asks for the primary's time, corrects the answer for the travel time and
// averages; the primary may shift the whole session's time with a pulse.
#include <atomic>
#include <cstdint>

#include "DC/ClusterClock.h"
#include "DC/DCAlgorithm.h"

namespace netkit {

class TimeSyncAlgo : public DCAlgorithm {
public:
    enum MessageType : uint32_t { TIME_REQUEST = 1, TIME_RESPONSE = 2, SYNC_PULSE = 3 };
    static constexpr uint32_t INITIAL_REQUEST_PERIOD_MS = 100;
    static constexpr uint32_t FAST_REQUEST_PERIOD_MS = 250;
    // A joining secondary that has no answer of the primary in this time gives up.
    static constexpr uint32_t INITIAL_SYNC_LIMIT_MS = 10000;

    // Process-wide settings; values out of range fail with "Parameter out of
    // range" and change nothing.
    static bool SetInitialSynchronisations(uint32_t ulCount);
    static uint32_t GetInitialSynchronisations();
    // -1: never.
    static bool SetRequestPeriod(int32_t lMilliseconds);
    static int32_t GetRequestPeriod();
    static bool SetAveragingWindow(uint32_t ulN);
    static uint32_t GetAveragingWindow();

    TimeSyncAlgo();

    bool ProcessMessage(Message* pMessage) override;
    void InitAsPrimary() override;
    void InitAsSecondary() override;

    void SendRequest();
    void Tick();
    bool SendPulse(Time tTime);
    ClusterClock* GetClock() { return &m_oClock; }
    uint32_t GetResponses() const { return m_ulResponses; }
    // False once a joining secondary gave up waiting for the primary's time.
    bool IsSynchronised() const { return m_bSynchronised; }
    // How far the clock may be off the primary's, in milliseconds. A
    // response's margin is half its travel (the round trip less what either
    // side held it) plus the time from reading the local clock to applying
    // the correction; the margins are averaged with the weights the clock
    // gives the responses' offsets. The least delay of the link each way
    // comes off it, and the readings add their whole milliseconds.
    double GetMargin() const { return m_dMargin; }
    // The correction of a response: half the round trip that neither side
    // spent holding the message, plus what this side held it.
    static int32_t Correction(int64_t i64RoundTrip, int32_t lLostHere, int32_t lLostThere);

private:
    void AnswerRequest(Message* pMessage);
    void TakeResponse(Message* pMessage);
    void TakePulse(Message* pMessage);

    ClusterClock m_oClock;
    std::atomic<uint32_t> m_ulResponses{0};
    std::atomic<uint64_t> m_ui64LastRequest{0};
    std::atomic<bool> m_bSynchronised{true};
    std::atomic<double> m_dMargin{0.0};
};

}  // namespace netkit
