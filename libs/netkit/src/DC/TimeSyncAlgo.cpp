/*
 * Keeps the clock of a secondary in step with that of the primary. A secondary sends its local
 * send time; the primary echoes it with its own clock reading and the time it held the request,
 * and TakeResponse works out from the round trip how old that reading is before passing it to
 * m_oClock. InitAsSecondary blocks for the first answers, Tick then keeps the requests going, and
 * SendPulse lets the primary shift its clock and broadcast the shift. The settings are
 * process-wide atomics, shared by all instances.
 */
#include "DC/TimeSyncAlgo.h"

#include <algorithm>

#include "DC/Cluster.h"
#include "DC/DCErrors.h"
#include "DC/Fault.h"
#include "DC/PeerNode.h"
#include "DCTrace.h"
#include "Network/Connection.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"

namespace netkit {

namespace {

std::atomic<uint32_t> gulInitialSynchronisations{10};
std::atomic<int32_t> glRequestPeriod{10000};
std::atomic<uint32_t> gulAveragingWindow{25};

constexpr int64_t kReadingSlackMs = 2;

long long Ms(Time tTime) { return static_cast<long long>(tTime.GetValue()); }

}  // namespace

// Zero is refused and the old value stays: with zero, the loop in InitAsSecondary would end before
// sending a single request.
bool TimeSyncAlgo::SetInitialSynchronisations(uint32_t ulCount)
{
    if (ulCount == 0) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_PARAMETER_OUT_OF_RANGE, 0);
        return false;
    }
    gulInitialSynchronisations = ulCount;
    return true;
}

uint32_t TimeSyncAlgo::GetInitialSynchronisations() { return gulInitialSynchronisations; }

bool TimeSyncAlgo::SetRequestPeriod(int32_t lMilliseconds)
{
    // -1 switches off the periodic requests in Tick; any other period must be at least 1 ms, so 0
    // and -5 are both refused.
    if (lMilliseconds != -1 && lMilliseconds < 1) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_PARAMETER_OUT_OF_RANGE, 0);
        return false;
    }
    glRequestPeriod = lMilliseconds;
    return true;
}

int32_t TimeSyncAlgo::GetRequestPeriod() { return glRequestPeriod; }

bool TimeSyncAlgo::SetAveragingWindow(uint32_t ulN)
{
    // TakeResponse clamps the pulse count between 1 and this window; a window of 0 would put the
    // upper bound below the lower one, which std::clamp does not allow.
    if (ulN == 0) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_PARAMETER_OUT_OF_RANGE, 0);
        return false;
    }
    gulAveragingWindow = ulN;
    return true;
}

uint32_t TimeSyncAlgo::GetAveragingWindow() { return gulAveragingWindow; }

TimeSyncAlgo::TimeSyncAlgo() : m_oClock(this) {}

void TimeSyncAlgo::InitAsPrimary() { m_oClock.Reset(); }

// Blocks the caller and sends one request per INITIAL_REQUEST_PERIOD_MS until enough answers are
// in. TakeResponse does the counting, so responses must be processed while this thread sleeps.
// Only the time limit writes m_bSynchronised here; the normal exit leaves it as it was.
void TimeSyncAlgo::InitAsSecondary()
{
    const Time tStart = LocalClock::Now();
    while (m_ulResponses < gulInitialSynchronisations) {
        if (LocalClock::Now() - tStart >= static_cast<int64_t>(INITIAL_SYNC_LIMIT_MS)) {
            // Some answers are enough to go on with; none means the primary
            // does not answer.
            m_bSynchronised = m_ulResponses > 0;
            NK_TRACE(DC_TRACE_ERRORS, "[Node %d] Time synchronisation: %d answers of the primary after %d ms",
                     static_cast<int>(LocalID()), static_cast<int>(m_ulResponses.load()),
                     static_cast<int>(INITIAL_SYNC_LIMIT_MS));
            return;
        }
        SendRequest();
        Platform::Sleep(INITIAL_REQUEST_PERIOD_MS);
    }
}

// The send time travels in the message and comes back in the answer, so nothing is stored per
// request and several may be under way at once.
void TimeSyncAlgo::SendRequest()
{
    const Time tNow = LocalClock::Now();
    Message* pRequest = CreateMessage();
    *pRequest << static_cast<uint32_t>(TIME_REQUEST) << LocalID() << tNow.GetValue();
    SendToPrimary(pRequest, false, true, false);
    m_ui64LastRequest = LocalClock::Now().GetValue();
}

// Requests go out at two rates, both measured from the last request. With the default period of
// 10000, one is due after 10001 ms; until the averaging window has been filled with responses,
// FAST_REQUEST_PERIOD_MS applies as well, even when the period is -1.
void TimeSyncAlgo::Tick()
{
    if (!GetCluster() || GetCluster()->GetRole() != CLUSTER_ROLE_SECONDARY) return;
    const int64_t i64Since = LocalClock::Now() - Time(m_ui64LastRequest.load());
    const int32_t lPeriod = glRequestPeriod;
    if (lPeriod != -1 && i64Since > lPeriod) {
        SendRequest();
        return;
    }
    if (m_ulResponses < gulAveragingWindow && i64Since > static_cast<int64_t>(FAST_REQUEST_PERIOD_MS)) SendRequest();
}

// Broadcasts the difference rather than the new time, so the time the pulse spends travelling does
// not enter the result. If the primary goes from 1000 to 5000 the shift is 4000, and a secondary
// reading 990 moves to 4990. The old time has to be read before SetTime replaces it.
bool TimeSyncAlgo::SendPulse(Time tTime)
{
    if (GetCluster()->GetRole() != CLUSTER_ROLE_PRIMARY) {
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_NOT_GAME_MASTER, 0);
        return false;
    }
    const Time tBefore = m_oClock.GetTime();
    m_oClock.SetTime(tTime);
    Message* pPulse = CreateMessage();
    *pPulse << static_cast<uint32_t>(SYNC_PULSE) << static_cast<int64_t>(tTime - tBefore);
    Broadcast(pPulse, false, false, true, true);
    return true;
}

// Estimates how old the primary's reading is by now: the time the answer was held here plus half
// the time spent travelling. With a round trip of 50, 4 lost here and 6 lost there, it gives 4 +
// (50 - 4 - 6) / 2 = 24. The hold on the primary is only subtracted, because the primary reads its
// clock after that hold.
int32_t TimeSyncAlgo::Correction(int64_t i64RoundTrip, int32_t lLostHere, int32_t lLostThere)
{
    return static_cast<int32_t>(lLostHere + (i64RoundTrip - lLostHere - lLostThere) / 2);
}

// Returns true in every case, for refused and unknown messages too.
bool TimeSyncAlgo::ProcessMessage(Message* pMessage)
{
    uint32_t ulType = 0;
    if (!ReadFields(*pMessage, ulType)) {
        Refuse("time synchronisation");
        return true;
    }
    switch (ulType) {
    case TIME_REQUEST: AnswerRequest(pMessage); break;
    case TIME_RESPONSE: TakeResponse(pMessage); break;
    case SYNC_PULSE: TakePulse(pMessage); break;
    default:
        NK_TRACE(DC_TRACE_ERRORS, "Received a message with an invalid message type (%x)", static_cast<unsigned>(ulType));
        NK_CHECK(false);
        break;
    }
    return true;
}

// Echoes the requester's send time untouched, so the round trip is measured on the requester's
// clock alone and the two local clocks are never compared. The hold is a duration, which is
// meaningful on both sides.
void TimeSyncAlgo::AnswerRequest(Message* pMessage)
{
    if (GetCluster()->GetRole() != CLUSTER_ROLE_PRIMARY) return;
    uint32_t ulRequester = 0;
    uint64_t ui64Sent = 0;
    if (!ReadFields(*pMessage, ulRequester, ui64Sent)) {
        Refuse("time request");
        return;
    }
    const int64_t i64Held = LocalClock::Now() - pMessage->GetReceptionTime();
    NK_CHECK(i64Held >= 0);
    Message* pResponse = CreateMessage();
    *pResponse << static_cast<uint32_t>(TIME_RESPONSE) << ui64Sent << m_oClock.GetTime().GetValue()
               << static_cast<int32_t>(i64Held < 0 ? 0 : i64Held);
    SendToNode(pResponse, ulRequester, false, true, false);
}

void TimeSyncAlgo::TakeResponse(Message* pMessage)
{
    if (GetCluster()->GetRole() != CLUSTER_ROLE_SECONDARY) return;
    uint64_t ui64Sent = 0, ui64PrimaryTime = 0;
    int32_t lLostThere = 0;
    if (!ReadFields(*pMessage, ui64Sent, ui64PrimaryTime, lLostThere)) {
        Refuse("time response");
        return;
    }
    // One reading serves both spans, so the hold here and the round trip end at the same instant.
    const Time tNow = LocalClock::Now();
    const int64_t i64LostHere = tNow - pMessage->GetReceptionTime();
    const int64_t i64RoundTrip = tNow - Time(ui64Sent);
    // An answer that does not hold together (sent in the future, held longer
    // than its round trip) would throw the clock off: it is refused. Each of
    // the three spans is read in whole milliseconds, so the holds may exceed
    // the round trip by the rounding of two readings.
    if (i64RoundTrip < 0 || i64LostHere < 0 || lLostThere < 0 ||
        i64LostHere + lLostThere > i64RoundTrip + kReadingSlackMs || i64RoundTrip > 0x7FFFFFFF) {
        Refuse("time response");
        return;
    }
    // Rounding can push the estimate below zero: a round trip of 0 with 0 lost here and 2 lost
    // there passes the check above and gives 0 + (0 - 2) / 2 = -1, which is raised to 0.
    const int32_t lCorrection =
        std::max<int32_t>(0, Correction(i64RoundTrip, static_cast<int32_t>(i64LostHere), lLostThere));
    const Time tPrimary(ui64PrimaryTime);
    const Time tDesired = tPrimary + lCorrection;
    NK_TRACE(DC_TRACE_TIMESYNC, "Time synch: Sent at %lld, received at %lld", static_cast<long long>(ui64Sent),
             Ms(pMessage->GetReceptionTime()));
    NK_TRACE(DC_TRACE_TIMESYNC, "Corrected time = %lld + %d = %lld", Ms(tPrimary), static_cast<int>(lCorrection),
             Ms(tDesired));
    // The clock has to take the pulse before GetPulseCount is read below, so that the weight
    // belongs to this response.
    m_oClock.SyncPulse(tDesired);
    ++m_ulResponses;
    // The weight the clock gave this response: all of it for the first two,
    // then 1/count up to the averaging window.
    const double dWeight = 1.0 / std::clamp<uint32_t>(m_oClock.GetPulseCount(), 1, gulAveragingWindow);
    const double dTravel = static_cast<double>(std::max<int64_t>(0, i64RoundTrip - i64LostHere - lLostThere));
    // How the travel time was split between the two directions is unknown, so the estimate can be
    // off by up to half of it; the time spent since tNow is added. A round trip of 50 with holds
    // of 4 and 6 gives a travel of 40 and a margin of 20, plus that delay.
    const double dMargin = dTravel / 2 + static_cast<double>(LocalClock::Now() - tNow);
    // A running average: with a weight of 0.1, an old margin of 10 and a new one of 20, the result
    // is 0.9 * 10 + 0.1 * 20 = 11.
    m_dMargin = (1.0 - dWeight) * m_dMargin + dWeight * dMargin;
}

void TimeSyncAlgo::TakePulse(Message* pMessage)
{
    int64_t i64Shift = 0;
    if (!ReadFields(*pMessage, i64Shift)) {
        Refuse("sync pulse");
        return;
    }
    // A clock that has not been set has no time to shift, so the pulse is ignored.
    if (!m_oClock.IsSet()) return;
    m_oClock.SetTime(m_oClock.GetTime() + i64Shift);
}

}  // namespace netkit
