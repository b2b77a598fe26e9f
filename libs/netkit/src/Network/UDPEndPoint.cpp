/*
 * Runs the connection to one peer over UDP: opening, reliable delivery, window size, keep-alive
 * and closing. Reliable packets enter the send window through Send and leave it through Transmit,
 * which is also the way for every resending. Receive answers the peer and feeds acknowledgements
 * back, which stop timers, move the window and let more packets out. Timers return through
 * OnTimeout, to resend a packet or to check for silence. Fault and Disconnect end the connection,
 * after which QueuePacket drops what it is given. The transport is used even in the destructor, so
 * it must outlive the endpoint.
 */
#include "Network/UDPEndPoint.h"

#include <algorithm>

#include "Network/NetworkSubsystem.h"
#include "Network/UDPTransport.h"
#include "Utility/CounterManager.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {
namespace {

constexpr uint32_t kConnectionTraces = 8;
constexpr uint32_t kEndPointTraces = 0x400;
constexpr uint32_t kPacketTraces = 0x1000000;
constexpr uint32_t kCounterCategories = 2;
// A stream held up is written where the kit's error reports go.
constexpr uint32_t kLongWaitTraces = 1;

// Receive acknowledges a packet before the dispatch queue may refuse it. A packet refused as too
// far ahead would therefore not be sent again, and the ordered stream would wait for it forever.
static_assert(UDPEndPoint::MAX_GROWN_WINDOW <= UDPWindow::MAX_SPAN && UDPWindow::MAX_SPAN <= UDPDispatchQueue::MIN_HOLD_AHEAD,
              "a peer refuses packets beyond what it holds ahead");

unsigned ToTraceWord(const void* pObject) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pObject)); }

}  // namespace

UDPEndPoint::UDPEndPoint(UDPTransport* pTransport, uint8_t ucSocketIndex, const InetAddress& oPeer)
    : EndPoint(oPeer),
      m_ucSocketIndex(ucSocketIndex),
      m_pTransport(pTransport),
      m_pDispatchQueue(std::make_unique<UDPDispatchQueue>()),
      m_pSendWindow(std::make_unique<UDPWindow>(NetworkSubsystem::GetWindowSize())),
      m_pPingPacket(new PacketOut(PING)),
      m_pAckPacket(new PacketOut(DATA)),
      m_oRetransmissions("Retransmission", kCounterCategories)
{
    m_pPingPacket->SetFlags(ACK_REQUESTED);
    // The transport holds the sum of its endpoints' window sizes. Each change of size is reported
    // to it, and the destructor takes this endpoint's share out again.
    m_pTransport->AddWindowSize(m_pSendWindow->GetSize());
    if (CounterManager* pManager = CounterManager::GetInstance()) pManager->Register(&m_oRetransmissions);
}

UDPEndPoint::~UDPEndPoint()
{
    NK_TRACE(kEndPointTraces, "Deleting EndPoint %x %d", ToTraceWord(this), static_cast<int>(GetPeerAddress().GetPort()));
    // Comes first because Disconnect still needs the window, the dispatch queue and the transport
    // to cancel timers and purge packets.
    if (!IsDisconnected()) Disconnect();
    m_pDispatchQueue.reset();
    m_pTransport->AddWindowSize(-static_cast<int32_t>(m_pSendWindow->GetSize()));
    m_pSendWindow.reset();
    m_pPingPacket->Release();
    m_pAckPacket->Release();
    if (CounterManager* pManager = CounterManager::GetInstance()) pManager->Unregister(&m_oRetransmissions);
}

const char* UDPEndPoint::GetStateName(uint32_t ulState)
{
    // Indexed by the state's value, so the names must keep the order of the State values.
    static const char* const apszNames[] = {"NOT_CONNECTED",        "CONNECTING",            "CONNECTED",
                                            "DISCONNECTING_ACTIVE", "DISCONNECTING_PASSIVE", "DISCONNECTED"};
    return ulState < std::size(apszNames) ? apszNames[ulState] : "UNKNOWN";
}

void UDPEndPoint::SetState(State eState)
{
    NK_TRACE(kEndPointTraces, "%x State Transition: %d %s -> %s", ToTraceWord(this),
             static_cast<int>(GetPeerAddress().GetPort()), GetStateName(m_eState), GetStateName(eState));
    m_eState = eState;
}

void UDPEndPoint::Connect()
{
    if (m_eState != NOT_CONNECTED) return;
    SetState(CONNECTING);
    auto* pConnect = new PacketOut(CONNECT);
    // RELIABLE takes the packet through the send window, so a lost CONNECT is sent again like
    // data. Its acknowledgement moves the state to CONNECTED in Receive.
    pConnect->SetFlags(RELIABLE | ACK_REQUESTED);
    Send(pConnect);
    pConnect->Release();
}

// Only marks the intention, so that packets still in the window can be delivered.
// ReadyToDisconnect tells when they are, and Disconnect then does the closing.
void UDPEndPoint::PrepareToDisconnect()
{
    if (IsDisconnected() || IsDisconnecting()) return;
    SetState(DISCONNECTING_ACTIVE);
}

bool UDPEndPoint::ReadyToDisconnect() { return !m_pSendWindow->HasData() || IsDisconnected(); }

void UDPEndPoint::Disconnect()
{
    NK_TRACE(kConnectionTraces, "Disconnecting %d", static_cast<int>(GetPeerAddress().GetPort()));
    // Only the side that chose to leave tells the peer. This has to happen before the state
    // becomes DISCONNECTED, since QueuePacket sends nothing from then on.
    if (m_eState == DISCONNECTING_ACTIVE) {
        auto* pDisconnect = new PacketOut(DISCONNECT);
        Send(pDisconnect);
        pDisconnect->Release();
    }
    SetState(DISCONNECTED);
    StopKeepAlive();
    NK_TRACE(kEndPointTraces, "Clearing Queues");
    // The timers are cancelled while the window still lists their packets. After Purge there would
    // be no way to reach them from here, and they would still fire.
    for (auto it = m_pSendWindow->Lock(); PacketOut* pPacket = m_pSendWindow->GetPacket(it);
         it = m_pSendWindow->Next(it)) {
        if (UDPTimeout* pTimer = pPacket->GetTimer()) {
            m_pTransport->CancelTimeout(pTimer);
            pPacket->SetTimer(nullptr);
        }
    }
    m_pSendWindow->Unlock();
    m_pSendWindow->Purge();
    m_pDispatchQueue->Purge();
}

void UDPEndPoint::Send(PacketOut* pPacket)
{
    pPacket->SetEndPoint(this);
    pPacket->SetAddress(GetPeerAddress());
    // Only the first sending enters the window, which decides when the packet may go.
    if (pPacket->TestFlags(RELIABLE) && pPacket->GetSendCount() == 0) {
        m_pSendWindow->Add(pPacket);
        SendFromWindow();
        return;
    }
    // Unreliable data has a numbering of its own, from which the peer counts losses. An
    // acknowledgement keeps the id it answers.
    if (pPacket->GetType() == DATA && !pPacket->TestFlags(ACK)) pPacket->SetSeqId(m_ulNextUnreliableId++);
    QueuePacket(pPacket, LocalClock::Now());
}

// The state is tested again for each packet, because Transmit can end the connection and purge the
// window.
void UDPEndPoint::SendFromWindow()
{
    // After lost acknowledgements or out-of-order ones the window may have room
    // for several packets: fill it, so that it does not run with fewer in flight.
    while (!IsDisconnected())
        if (PacketOut* pPacket = m_pSendWindow->NextToSend())
            Transmit(pPacket);
        else
            break;
}

// Does first sendings and resendings alike: has the window prepare the packet and its timer,
// stretches the time-out after losses, then queues the packet. Callers must expect the endpoint to
// be disconnected on return.
void UDPEndPoint::Transmit(PacketOut* pPacket)
{
    // The one time of this sending: its timer's start and its datagram's stamp.
    const Time tNow = LocalClock::Now();
    m_tLastSendTime = tNow;
    // Numbers every sending, resendings included, so that CountLaterAnswer can tell which of two
    // packets left later. Sequence ids cannot tell that once a packet is sent again.
    pPacket->SetSending(++m_ulSendings);
    // Timers fire on the transport's tick: a shorter time-out cannot be kept,
    // and on a fast link it would spend all the transmissions of a packet within
    // a fraction of a second, so that a short pause of the peer ended the connection.
    const uint32_t ulEstimated =
        std::max(m_oRoundTripEstimator.GetRTO(), MIN_RTO_TICKS * NetworkSubsystem::GetTimerPeriod());
    if (!UDPWindow::PrepareTransmission(*pPacket, ulEstimated)) {
        Fault(FAULT_TIMEOUT);
        return;
    }
    // PrepareTransmission has to leave a timer on the packet when it succeeds. A back-off caused
    // by one packet also lengthens the timers of the others until a new round trip is measured.
    UDPTimeout* pTimer = pPacket->GetTimer();
    if (static_cast<int64_t>(m_ulBackedOffRTO) > pTimer->GetDelay()) pTimer->SetDelay(static_cast<int32_t>(m_ulBackedOffRTO));
    // Only the second sending narrows the window, so a packet lost several times in a row counts
    // as one sign of congestion.
    if (pPacket->GetSendCount() == 2) NarrowWindow();
    if (pPacket->GetSendCount() == 1) pPacket->SetFirstSent(tNow);
    if (pPacket->GetSendCount() > 1) {
        ReportLongWait(*pPacket, tNow);
        m_oRetransmissions.Add(1);
        m_pTransport->CountRetransmission();
        // Bounded so that the longest back-off stays within the timer's range.
        const uint32_t ulLimit = UDPTimeout::MAX_DELAY / std::max<uint32_t>(1, NetworkSubsystem::GetMaxRetransmissions());
        // An estimate of 200 ms gives 400 ms at the second sending and 600 ms at the third, unless
        // the limit is lower. The larger of the old and new values is kept, so another packet's
        // second sending does not shorten it.
        m_ulBackedOffRTO =
            std::min(std::max<uint32_t>(m_ulBackedOffRTO, ulEstimated * pPacket->GetSendCount()), ulLimit);
    }
    QueuePacket(pPacket, tNow);
}

void UDPEndPoint::ReportLongWait(const PacketOut& oPacket, Time tNow)
{
    // Data only (a connection that does not open says so itself), each packet
    // once and in order, so that a stalled stream gives a line or two.
    if (oPacket.GetType() != DATA || oPacket.GetSeqId() <= m_ulLongWaitReported) return;
    // Measured from the first sending, so the waits of all the resendings add up.
    const int64_t i64Waited = tNow - oPacket.GetFirstSent();
    if (i64Waited <= static_cast<int64_t>(NetworkSubsystem::GetKeepAliveInterval())) return;
    m_ulLongWaitReported = oPacket.GetSeqId();
    // The sending now being prepared is already counted, hence the minus one.
    NK_TRACE(kLongWaitTraces, "Packet %d to %d unanswered for %dms after %d sendings", static_cast<int>(oPacket.GetSeqId()),
             static_cast<int>(GetPeerAddress().GetPort()), static_cast<int>(i64Waited),
             static_cast<int>(oPacket.GetSendCount() - 1));
}

void UDPEndPoint::QueuePacket(PacketOut* pPacket, Time tNow)
{
    if (IsDisconnected()) {
        NK_TRACE(kConnectionTraces, "QueuePacket in Disconnected mode !!!");
        return;
    }
    m_pTransport->SendPacket(m_ucSocketIndex, pPacket, tNow);
}

bool UDPEndPoint::IsFromNewPeer(const Packet& oPacket) const
{
    // The random number is negative until the first CONNECT arrives. A CONNECT with the same
    // number is a resending, while a different one from the same address starts another
    // connection.
    return oPacket.GetType() == CONNECT && !oPacket.TestFlags(ACK) && m_iPeerConnectRandom >= 0 &&
           oPacket.GetRandom() != m_iPeerConnectRandom;
}

// Returns true only for unreliable data, which the caller then has to handle. Reliable data waits
// in the dispatch queue, and other packets are dealt with here.
bool UDPEndPoint::Receive(PacketIn* pPacket)
{
    // Answered before anything else, so that the peer's round trip leaves out
    // the work of handling the packet.
    if (pPacket->TestFlags(ACK_REQUESTED)) {
        // The type clears the last acknowledgement's flags.
        m_pAckPacket->SetType(pPacket->GetType());
        // The answer carries ACK without ACK_REQUESTED, so it is not answered in turn. Copies of a
        // packet are answered too, since the peer sends again when an acknowledgement was lost.
        m_pAckPacket->SetFlags(ACK);
        m_pAckPacket->SetSeqId(pPacket->GetSeqId());
        m_pAckPacket->SetRandom(pPacket->GetRandom());
        Send(m_pAckPacket);
    }
    // Stamped when its datagram was parsed, a moment ago.
    m_tLastReceiveTime = pPacket->GetIOTime();
    m_ucPeerCongested = pPacket->TestFlags(CONGESTED) ? 1 : 0;
    switch (pPacket->GetType()) {
    case CONNECT:
        if (!pPacket->TestFlags(ACK)) {
            if (m_iPeerConnectRandom < 0) m_iPeerConnectRandom = pPacket->GetRandom();
            return false;
        }
        ProcessAcknowledgement(pPacket);
        // The test keeps a repeated acknowledgement from counting the connection twice.
        if (m_eState == CONNECTING) {
            m_pTransport->AddEstablishedConnection();
            SetState(CONNECTED);
            StartKeepAlive();
        }
        return false;
    case DATA:
        if (pPacket->TestFlags(ACK)) {
            ProcessAcknowledgement(pPacket);
            return false;
        }
        if (pPacket->TestFlags(RELIABLE)) {
            m_pDispatchQueue->Queue(pPacket);
            return false;
        }
        {
            const uint32_t ulId = pPacket->GetSeqId();
            // The signed difference holds when ids wrap: id 2 with 0xFFFFFFFF expected is a gap of
            // 3.
            const int32_t lGap = static_cast<int32_t>(ulId - m_ulExpectedUnreliableId);
            TransportCounters* pCounters = NetworkSubsystem::GetTransportCounters();
            if (lGap > 0)
                NK_TRACE(kPacketTraces, "LOST = %d,%d", static_cast<int>(ulId), static_cast<int>(m_ulExpectedUnreliableId));
            if (lGap >= 0) {
                // With 5 expected, id 8 counts 5, 6 and 7 as lost and makes 9 the next one
                // expected. The cap keeps a wild jump of ids from swamping the counter.
                if (pCounters) pCounters->Get(TransportCounters::PACKET_LOST)->Add(std::min(lGap, MAX_LOST_STEP));
                m_ulExpectedUnreliableId = ulId + 1;
            } else if (pCounters) {
                // A late packet was counted lost when its successor came.
                pCounters->Get(TransportCounters::PACKET_LOST)->Subtract(1);
            }
        }
        return true;
    case DISCONNECT:
        // While this side is leaving, the peer's DISCONNECT completes the closing. In other states
        // it is a fault that the owner hears about.
        if (m_eState == DISCONNECTING_ACTIVE) {
            Disconnect();
        } else {
            NK_TRACE(kConnectionTraces, "NET_FAULT: Disconnect received");
            Fault(FAULT_DISCONNECT);
        }
        return false;
    case PING:
        // The number must be that of the latest ping: the packet is reused, so its time no longer
        // fits an answer to an earlier one.
        if (pPacket->TestFlags(ACK) && pPacket->GetRandom() == m_pPingPacket->GetRandom())
            Sample(static_cast<uint32_t>(pPacket->GetIOTime() - m_pPingPacket->GetIOTime()));
        return false;
    default:
        NK_TRACE(kPacketTraces, "Ignoring a packet of type %d", static_cast<int>(pPacket->GetType()));
        return false;
    }
}

void UDPEndPoint::Sample(uint32_t ulRoundTrip)
{
    m_oRoundTripEstimator.Update(ulRoundTrip);
    // A fresh measurement shows that the peer answers again, so timers go back to the plain
    // estimate.
    m_ulBackedOffRTO = 0;
}

void UDPEndPoint::ProcessAcknowledgement(PacketIn* pPacket)
{
    PacketOut* pAcknowledged = m_pSendWindow->Find(pPacket->GetSeqId());
    // Nothing is found for a repeated acknowledgement, which is then ignored.
    if (!pAcknowledged) return;
    if (pAcknowledged->GetSendCount() == 1) {
        NK_CHECK(pPacket->GetIOTime() >= pAcknowledged->GetIOTime());
        Sample(static_cast<uint32_t>(pPacket->GetIOTime() - pAcknowledged->GetIOTime()));
    }
    if (UDPTimeout* pTimer = pAcknowledged->GetTimer()) {
        m_pTransport->CancelTimeout(pTimer);
        pAcknowledged->SetTimer(nullptr);
    }
    // All that is needed later is copied now, because the packet may not outlive its removal by
    // Acknowledge.
    const uint32_t ulLeftEdge = m_pSendWindow->GetLeftEdge();
    const bool bOnce = pAcknowledged->GetSendCount() == 1;
    const bool bClean = bOnce && pAcknowledged->GetType() == DATA;
    const uint32_t ulSending = pAcknowledged->GetSending();
    const Time tSent = pAcknowledged->GetIOTime();
    m_pSendWindow->Acknowledge(pPacket->GetSeqId());
    // Growth needs a data packet that got through at the first sending and was the oldest one
    // open. Answers that overtake a missing packet do not widen the window.
    if (bClean && pPacket->GetSeqId() == ulLeftEdge) WidenWindow();
    // Only an answer to a single sending tells which sending it answers.
    if (bOnce) CountLaterAnswer(ulSending, tSent);
    SendFromWindow();
}

void UDPEndPoint::WidenWindow()
{
    // The limit applies to the sum over the transport's endpoints, so connections share the room
    // to grow.
    if (m_pTransport->GetWindowSizes() >= static_cast<int32_t>(MAX_GROWN_WINDOW)) return;
    ResizeWindow(m_pSendWindow->GetSize() + 1);
}

void UDPEndPoint::NarrowWindow()
{
    // With a configured size of 16, a window of 40 goes to 20, and one of 24 goes to 16 rather
    // than 12.
    ResizeWindow(std::max<uint16_t>(m_pSendWindow->GetSize() / 2, NetworkSubsystem::GetWindowSize()));
}

void UDPEndPoint::ResizeWindow(uint32_t ulSize)
{
    const uint16_t usOld = m_pSendWindow->GetSize();
    m_pSendWindow->SetSize(static_cast<uint16_t>(std::min<uint32_t>(ulSize, 0xFFFF)));
    // The size is read back from the window, so the transport's sum stays right even if the window
    // settles on another value than asked.
    m_pTransport->AddWindowSize(static_cast<int32_t>(m_pSendWindow->GetSize()) - usOld);
}

// Finds lost packets without waiting for their timers: when a later sending is answered, each
// packet sent before it and still open gets a mark. Enough marks, or a long enough gap between the
// two sendings, have it sent again.
void UDPEndPoint::CountLaterAnswer(uint32_t ulSending, Time tSent)
{
    const int64_t i64Reordering = std::max<int64_t>(NetworkSubsystem::GetTimerPeriod(),
                                                    m_oRoundTripEstimator.GetAverage() / REORDERING_SHARE_OF_ROUND_TRIP);
    const uint32_t ulRightEdge = m_pSendWindow->GetRightEdge();
    for (auto it = m_pSendWindow->Lock(); PacketOut* pPacket = m_pSendWindow->GetPacket(it);
         it = m_pSendWindow->Next(it)) {
        if (pPacket->GetSeqId() >= ulRightEdge) break;
        // Skips packets that left with or after the answered sending, as their answers may still
        // be on the way. The signed difference allows for the counter's wrap.
        if (static_cast<int32_t>(pPacket->GetSending() - ulSending) >= 0) continue;
        // Its sending again below starts its count anew: once a sending.
        const uint16_t usLater = pPacket->AddLaterAnswer();
        // Equality picks a packet once when it reaches the count. Below the count, a single later
        // answer is enough if its sending left at least i64Reordering after this one.
        if (usLater == LATER_ACKS_FOR_RETRANSMISSION ||
            (usLater < LATER_ACKS_FOR_RETRANSMISSION && tSent - pPacket->GetIOTime() >= i64Reordering))
            m_vLost.push_back(pPacket);
    }
    // The resending waits until the walk is over, because Transmit can resize the window or,
    // through Fault, purge it.
    m_pSendWindow->Unlock();
    for (PacketOut* pPacket : m_vLost) {
        // Too many sendings end the endpoint, and its window with them.
        if (IsDisconnected()) break;
        NK_TRACE(kPacketTraces, "Retransmitting %d early", static_cast<int>(pPacket->GetSeqId()));
        Transmit(pPacket);
    }
    m_vLost.clear();
}

void UDPEndPoint::Fault(uint32_t ulReason)
{
    // When faults are tolerated, a refusal during connecting is ignored and the CONNECT goes on
    // being resent. Running out of time still ends the attempt.
    if (ulReason != FAULT_TIMEOUT && m_eState == CONNECTING && NetworkSubsystem::GetTolerateFaults()) return;
    if (IsDisconnected()) return;
    // Must precede Disconnect, which changes the state tested here. A side that is already leaving
    // is not told of a fault.
    if (!IsDisconnecting()) NotifyFault(1);
    Disconnect();
}

void UDPEndPoint::OnTimeout(UDPTimeout* pTimer)
{
    // Id 0 marks the keep-alive timer, so a reliable packet must not use it.
    if (pTimer->GetSeqId() == 0) {
        KeepAlive(pTimer);
        return;
    }
    if (PacketOut* pPacket = m_pSendWindow->Find(pTimer->GetSeqId())) {
        Transmit(pPacket);
        return;
    }
    NK_TRACE(kConnectionTraces, "TIMEOUT for a bad SeqId (%d)", static_cast<int>(pTimer->GetSeqId()));
}

void UDPEndPoint::StartKeepAlive()
{
    if (m_pKeepAliveTimer) return;
    m_pKeepAliveTimer = new UDPTimeout(this, 0);
    m_pKeepAliveTimer->SetDelay(static_cast<int32_t>(NetworkSubsystem::GetKeepAliveInterval()));
    // The timer is scheduled for one firing, and KeepAlive schedules it again each time.
    m_pTransport->ScheduleTimeout(m_pKeepAliveTimer, LocalClock::Now());
}

void UDPEndPoint::StopKeepAlive()
{
    if (!m_pKeepAliveTimer) return;
    m_pTransport->CancelTimeout(m_pKeepAliveTimer);
    m_pKeepAliveTimer->Release();
    m_pKeepAliveTimer = nullptr;
}

void UDPEndPoint::KeepAlive(UDPTimeout* pTimer)
{
    if (pTimer != m_pKeepAliveTimer) return;
    const Time tNow = LocalClock::Now();
    // The keep-alive starts inside Receive after the reception time is set, so silence is counted
    // from a real packet.
    const int64_t i64Silence = tNow - m_tLastReceiveTime;
    if (i64Silence > static_cast<int64_t>(NetworkSubsystem::GetSilenceTimeout())) {
        NK_TRACE(kConnectionTraces, "NET_FAULT: Silent for the past %dms", static_cast<int>(i64Silence));
        Fault(FAULT_TIMEOUT);
        // No new scheduling here: Fault has led to Disconnect, which released the timer and set
        // the pointer to null.
        return;
    }
    // Transmit sets the last send time and QueuePacket does not, so unreliable data and earlier
    // pings do not hold a ping back.
    if (tNow - m_tLastSendTime > static_cast<int64_t>(NetworkSubsystem::GetKeepAliveInterval())) {
        // A new number for each ping lets Receive reject late answers to the one before.
        m_pPingPacket->SetRandom(static_cast<uint8_t>(m_pPingPacket->GetRandom() + 1));
        Send(m_pPingPacket);
    }
    m_pTransport->ScheduleTimeout(m_pKeepAliveTimer, tNow);
}

uint32_t UDPEndPoint::GetOutputQueueLength() { return m_pTransport->GetOutputCount(m_ucSocketIndex); }

// Either direction counts: output here that is overdue, or a congestion flag on the peer's latest
// packet.
bool UDPEndPoint::IsCongested() { return m_pTransport->IsOutputLate(m_ucSocketIndex) || m_ucPeerCongested != 0; }

}  // namespace netkit
