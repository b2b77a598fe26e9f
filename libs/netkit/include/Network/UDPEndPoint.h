#pragma once
// The reliable endpoint towards one peer address: handshake, acknowledgements,
// retransmission, in-order delivery of reliable data, keep-alive pings, silence
// detection and an orderly or faulty end. Everything runs on the transport's
// dispatcher thread; other threads only read the state and the queries.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Network/EndPoint.h"
#include "Network/Packet.h"
#include "Network/RoundTripEstimator.h"
#include "Network/UDPDispatchQueue.h"
#include "Network/UDPTimeout.h"
#include "Network/UDPWindow.h"
#include "Utility/PerfCounter.h"
#include "Utility/Time.h"

namespace netkit {

class UDPTransport;

class UDPEndPoint : public EndPoint {
public:
    enum State : uint32_t {
        NOT_CONNECTED = 0,
        CONNECTING = 1,
        CONNECTED = 2,
        DISCONNECTING_ACTIVE = 3,
        // Named and tested, never entered.
        DISCONNECTING_PASSIVE = 4,
        DISCONNECTED = 5,
    };
    enum FaultReason : uint32_t { FAULT_UNREACHABLE = 0, FAULT_DISCONNECT = 1, FAULT_TIMEOUT = 2 };
    // Unreliable ids counted lost per packet at most, so that a wild id cannot
    // flag every connection of the process congested.
    static constexpr int32_t MAX_LOST_STEP = 0xFFFF;
    // The shortest retransmission time-out, in timer periods: the tick.
    static constexpr uint32_t MIN_RTO_TICKS = 1;
    // Answers to packets sent after a packet that make it taken for lost;
    // fewer may come from mere reordering.
    static constexpr uint32_t LATER_ACKS_FOR_RETRANSMISSION = 3;
    // One answer does it for a packet sent at least this long before the
    // answered one (at least a timer period, and a quarter of the smoothed
    // round trip): reordering seldom spans that much, and a sender of a few
    // packets a frame, a game's states, would otherwise hold everything behind
    // a lost one for three frames, or for the time-out, which the scheduling
    // delays of a loaded machine inflate to most of a second.
    static constexpr uint32_t REORDERING_SHARE_OF_ROUND_TRIP = 4;
    // The send window starts at the network setting and widens by a packet
    // for each acknowledgement of data that moves its left edge, while the
    // windows of the transport's endpoints add up to less than this size; a
    // retransmission halves it, never below the setting. A peer holds at least
    // UDPDispatchQueue::MIN_HOLD_AHEAD packets ahead of the one it waits for,
    // more than the window ever reaches past its first unanswered packet
    // (UDPWindow::MAX_SPAN), so nothing it sends is refused, and a socket's
    // default receive buffer still holds a full window of data and one of
    // acknowledgements when its thread is held up.
    static constexpr uint16_t MAX_GROWN_WINDOW = 16;

    UDPEndPoint(UDPTransport* pTransport, uint8_t ucSocketIndex, const InetAddress& oPeer);
    ~UDPEndPoint() override;

    void Connect();
    bool Connecting() const { return m_eState == CONNECTING; }
    bool IsConnected() const { return m_eState == CONNECTED; }
    bool IsNotConnected() const { return m_eState == NOT_CONNECTED; }
    bool IsDisconnected() const { return m_eState == DISCONNECTED; }
    bool IsDisconnecting() const { return m_eState == DISCONNECTING_ACTIVE || m_eState == DISCONNECTING_PASSIVE; }
    State GetState() const { return m_eState; }
    uint8_t GetSocketIndex() const { return m_ucSocketIndex; }

    void PrepareToDisconnect();
    bool ReadyToDisconnect();
    void Disconnect();
    void Send(PacketOut* pPacket);
    // True when the packet's payload is to be delivered at once.
    bool Receive(PacketIn* pPacket);
    PacketIn* PopReady() { return m_pDispatchQueue->Pop(); }
    void Release(PacketIn* pPacket) { m_pDispatchQueue->Release(pPacket); }
    void Fault(uint32_t ulReason);
    void OnTimeout(UDPTimeout* pTimer);

    uint32_t GetOutputQueueLength() override;
    bool IsSendWindowEmpty() override { return m_pSendWindow->IsEmpty(); }
    RoundTripEstimator& GetRoundTripEstimator() override { return m_oRoundTripEstimator; }
    bool IsCongested() override;

    Time GetLastReceiveTime() const { return m_tLastReceiveTime; }
    // A CONNECT that is not the one the peer opened with: the peer began anew.
    bool IsFromNewPeer(const Packet& oPacket) const;
    static const char* GetStateName(uint32_t ulState);

private:
    void SetState(State eState);
    void ProcessAcknowledgement(PacketIn* pPacket);
    // Hands out packets until the window is full or has none waiting.
    void SendFromWindow();
    void Transmit(PacketOut* pPacket);
    void WidenWindow();
    void NarrowWindow();
    void ResizeWindow(uint32_t ulSize);
    // Counts the answer to a sending for every packet sent before it and still
    // unanswered: one that has so many answers after it, or the answer to a
    // packet sent well after it, is sent again at once rather than at its
    // time-out, and so is a lost retransmission.
    void CountLaterAnswer(uint32_t ulSending, Time tSent);
    void QueuePacket(PacketOut* pPacket, Time tNow);
    // Traces a data packet still unanswered when it is sent again more than the
    // keep-alive interval after its first sending: the peer's in-order
    // delivery waits for it, or the peer's answers do not come back.
    void ReportLongWait(const PacketOut& oPacket, Time tNow);
    void StartKeepAlive();
    void StopKeepAlive();
    void KeepAlive(UDPTimeout* pTimer);
    void Sample(uint32_t ulRoundTrip);

    std::atomic<State> m_eState{NOT_CONNECTED};
    uint8_t m_ucSocketIndex;
    UDPTransport* m_pTransport;
    std::unique_ptr<UDPDispatchQueue> m_pDispatchQueue;
    std::unique_ptr<UDPWindow> m_pSendWindow;
    UDPTimeout* m_pKeepAliveTimer = nullptr;
    PacketOut* m_pPingPacket;
    // Every acknowledgement is built on this one: its datagram is made as it
    // is sent, and nothing keeps the packet.
    PacketOut* m_pAckPacket;
    RoundTripEstimator m_oRoundTripEstimator;
    Time m_tLastSendTime;
    Time m_tLastReceiveTime;
    uint32_t m_ulNextUnreliableId = 0;
    uint32_t m_ulExpectedUnreliableId = 0;
    std::atomic<uint8_t> m_ucPeerCongested{0};
    PerfCounterFreq<uint32_t> m_oRetransmissions;
    // A retransmitted packet gives no round-trip sample: while none arrives,
    // no packet waits less than the longest back-off since, so that a link
    // slower than the starting time-out still gets sampled.
    uint32_t m_ulBackedOffRTO = 0;
    // Sendings of reliable packets so far, and the packets found lost by an answer.
    uint32_t m_ulSendings = 0;
    std::vector<PacketOut*> m_vLost;
    // The random byte of the peer's CONNECT: another one means the peer began
    // anew, and this side's sequence state no longer matches it.
    int m_iPeerConnectRandom = -1;
    // The last packet reported held up.
    uint32_t m_ulLongWaitReported = 0;
};

}  // namespace netkit
