/*
 * Moves datagrams in batches between the system's socket and the queuing device, which holds the
 * packets in both directions. Packets queued for output leave when StartSend runs. If the system
 * takes no more, the rest stays in m_apOutgoing and OnReady resumes the sending before it reads.
 * StartSend ends by publishing the output's length and due time as atomics, from which
 * IsOutputLate answers without touching the device.
 */
#include "Network/UDPSocket.h"

#include "Network/NetworkErrors.h"
#include "Network/NetworkSubsystem.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"
#include "Utility/Random.h"
#include "platsock/WinSockStartup.h"

namespace netkit {

UDPSocket::UDPSocket() : Socket(PROTOCOL_UDP), m_pDevice(std::make_unique<UDPQueuingDevice>()) {}

UDPSocket::~UDPSocket()
{
    if (m_hWait) CloseHandle(m_hWait);
    Close();
    // Datagrams taken from the device but not yet sent still hold a reference each.
    for (uint32_t i = 0; i < m_ulOutgoing; ++i) m_apOutgoing[i]->Release();
    for (Buffer* pBuffer : m_apReceiveBuffers)
        if (pBuffer) pBuffer->Release();
}

bool UDPSocket::Bind(uint16_t usPort, uint16_t& usBoundPort)
{
    if (!SetBuffers() || !SetNonBlocking(true)) return false;
    InetAddress oAddress(NetworkSubsystem::GetBindAddress(), usPort);
    if (!Socket::Bind(oAddress)) return false;
    m_hWait = CreateWaitHandle();
    if (!m_hWait) {
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_SOCKET_CREATION, static_cast<uint32_t>(platsock::WSAGetLastError()));
        return false;
    }
    usBoundPort = oAddress.GetPort();
    return true;
}

void UDPSocket::QueuePacket(PacketOut* pPacket, Time tNow) { m_pDevice->Send(pPacket, tNow); }

void UDPSocket::PublishOutput()
{
    // Counts the datagrams already taken from the device as well. The two relaxed stores are
    // independent, so a reader may see one new value and one old.
    m_ulOutputCount.store(m_pDevice->GetOutputCount() + m_ulOutgoing, std::memory_order_relaxed);
    m_ui64FirstOutputDue.store(m_pDevice->GetFirstOutputDueTime().GetValue(), std::memory_order_relaxed);
}

bool UDPSocket::IsOutputLate() const
{
    if (GetOutputCount() == 0) return false;
    const Time tDue(m_ui64FirstOutputDue.load(std::memory_order_relaxed));
    return LocalClock::Now() - tDue > UDPQueuingDevice::LATE_OUTPUT_MS;
}

void UDPSocket::StartSend()
{
    const bool bWasBlocked = m_bBlocked;
    m_bBlocked = false;
    while (IsUsable()) {
        // Fills up behind what the last batch left, so the order of sending is kept.
        while (m_ulOutgoing < SEND_BATCH &&
               m_pDevice->GetDatagramToSend(&m_apOutgoing[m_ulOutgoing], m_aoDestinations[m_ulOutgoing]))
            ++m_ulOutgoing;
        if (m_ulOutgoing == 0) break;
        uint32_t ulSent = 0;
        const uint32_t ulError = SendBatchNow(m_apOutgoing.data(), m_aoDestinations.data(), m_ulOutgoing, ulSent);
        // No error but nothing sent is also taken as a full socket, otherwise the loop would spin.
        if (ulError == static_cast<uint32_t>(platsock::WSAEWOULDBLOCK) || (ulError == 0 && ulSent == 0)) {
            m_bBlocked = true;
            break;
        }
        TransportCounters* pCounters = NetworkSubsystem::GetTransportCounters();
        for (uint32_t i = 0; i < ulSent && pCounters; ++i) {
            pCounters->Get(TransportCounters::BPS_SENT)->Add(8 * m_apOutgoing[i]->GetContentSize());
            pCounters->Get(TransportCounters::PACKET_SENT)->Add(1);
        }
        // A datagram the system refused for another reason is lost.
        const uint32_t ulDone = ulError != 0 ? 1 : ulSent;
        // After any other error just the first datagram is given up, so that it cannot hold back
        // those behind it.
        for (uint32_t i = 0; i < ulDone; ++i) m_apOutgoing[i]->Release();
        // With 5 waiting and 2 done, entries 2 to 4 move to 0 to 2 and 3 remain.
        for (uint32_t i = ulDone; i < m_ulOutgoing; ++i) {
            m_apOutgoing[i - ulDone] = m_apOutgoing[i];
            m_aoDestinations[i - ulDone] = m_aoDestinations[i];
        }
        m_ulOutgoing -= ulDone;
    }
    // Waiting for room to write is asked for only while blocked. A socket with room is ready at
    // once and would keep waking the waiter.
    if (m_hWait && bWasBlocked != m_bBlocked) SetDescriptorInterest(m_hWait, TRUE, m_bBlocked);
    PublishOutput();
}

void UDPSocket::OnReady()
{
    if (m_bBlocked) StartSend();
    uint32_t ulTaken = 0;
    // The limit keeps a flood of datagrams from holding the caller here. It is tested between
    // batches, so the last batch may pass it.
    while (ulTaken < MAX_RECEIVES_PER_CALL && IsUsable()) {
        for (Buffer*& pBuffer : m_apReceiveBuffers)
            if (!pBuffer) pBuffer = new Buffer(RECEIVE_BUFFER_SIZE);
        uint32_t ulReceived = 0;
        const uint32_t ulError = ReceiveBatchNow(m_apReceiveBuffers.data(), m_aoSources.data(), m_aulBytes.data(),
                                                 RECEIVE_BATCH, ulReceived);
        if (ulError == static_cast<uint32_t>(platsock::WSAEWOULDBLOCK)) break;
        // A failed reception is dropped.
        if (ulError != 0) {
            // Failures count towards the limit too, so an error that keeps coming back ends the
            // loop.
            ++ulTaken;
            continue;
        }
        for (uint32_t i = 0; i < ulReceived; ++i) {
            ++ulTaken;
            // Empty and cut datagrams are dropped.
            if (m_aulBytes[i] == 0) continue;
            bool bLost = false;
            // With a loss probability of 0.1, a datagram is dropped when the random share is below
            // 0.1. A probability of 0 drops nothing.
            if (NetworkSubsystem::IsEmulationEnabled())
                if (QueuedEmulationSettings* pSettings = NetworkSubsystem::GetEmulationSettings1())
                    bLost = pSettings->GetLossProbability() > static_cast<double>(Random()) / RANDOM_MAX;
            if (bLost) continue;
            // The datagram goes on in a buffer of its size and the receive
            // buffer stays for the next batch: handing on the 4 KiB buffers
            // made the heap grow, and shrink back to the system, every batch.
            auto* pDatagram = new Buffer(m_aulBytes[i]);
            pDatagram->Write(m_apReceiveBuffers[i]->GetData(), m_aulBytes[i]);
            DatagramReceived(pDatagram, m_aoSources[i]);
            pDatagram->Release();
        }
        // Fewer than asked: the socket is empty.
        if (ulReceived < RECEIVE_BATCH) break;
    }
}

// Sends until nothing is left or the time is up, and returns false if output remains. A time-out
// of 0 still makes one attempt.
bool UDPSocket::Flush(uint32_t ulTimeoutMs)
{
    const Time tEnd = LocalClock::Now() + static_cast<int64_t>(ulTimeoutMs);
    for (;;) {
        StartSend();
        // Both places must be empty: the batch already taken and the device's own queues.
        if (m_ulOutgoing == 0 && !m_pDevice->HasOutput()) return true;
        // A full system buffer, or an emulated delay, holds the next datagram.
        if (LocalClock::Now() - tEnd >= 0) return false;
        Platform::Sleep(1);
    }
}

}  // namespace netkit
