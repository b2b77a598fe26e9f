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
    if (m_pBlocked) m_pBlocked->Release();
    if (m_pReceiveBuffer) m_pReceiveBuffer->Release();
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

void UDPSocket::QueuePacket(PacketOut* pPacket)
{
    m_pDevice->Send(pPacket);
    StartSend();
}

void UDPSocket::PublishOutput()
{
    m_ulOutputCount.store(m_pDevice->GetOutputCount(), std::memory_order_relaxed);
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
    const bool bWasBlocked = m_pBlocked != nullptr;
    while (IsUsable()) {
        if (!m_pBlocked && !m_pDevice->GetDatagramToSend(&m_pBlocked, m_oBlockedAddress)) break;
        const uint32_t ulError = SendNow(*m_pBlocked, m_oBlockedAddress);
        if (ulError == static_cast<uint32_t>(platsock::WSAEWOULDBLOCK)) break;
        // A datagram the system refused for another reason is lost.
        if (ulError == 0) {
            if (TransportCounters* pCounters = NetworkSubsystem::GetTransportCounters()) {
                pCounters->Get(TransportCounters::BPS_SENT)->Add(8 * m_pBlocked->GetContentSize());
                pCounters->Get(TransportCounters::PACKET_SENT)->Add(1);
            }
        }
        m_pBlocked->Release();
        m_pBlocked = nullptr;
    }
    if (m_hWait && bWasBlocked != (m_pBlocked != nullptr)) SetDescriptorInterest(m_hWait, TRUE, m_pBlocked != nullptr);
    PublishOutput();
}

void UDPSocket::OnReady()
{
    if (m_pBlocked) StartSend();
    for (uint32_t i = 0; i < MAX_RECEIVES_PER_CALL && IsUsable(); ++i) {
        if (!m_pReceiveBuffer) m_pReceiveBuffer = new Buffer(RECEIVE_BUFFER_SIZE);
        InetAddress oSource;
        uint32_t ulBytes = 0;
        const uint32_t ulError = ReceiveNow(*m_pReceiveBuffer, oSource, ulBytes);
        if (ulError == static_cast<uint32_t>(platsock::WSAEWOULDBLOCK)) break;
        // Failed receptions and empty datagrams are dropped.
        if (ulError != 0 || ulBytes == 0) continue;
        bool bLost = false;
        if (NetworkSubsystem::IsEmulationEnabled())
            if (QueuedEmulationSettings* pSettings = NetworkSubsystem::GetEmulationSettings1())
                bLost = pSettings->GetLossProbability() > static_cast<double>(Random()) / RANDOM_MAX;
        if (bLost) continue;
        m_pReceiveBuffer->SetContentSize(ulBytes);
        DatagramReceived(m_pReceiveBuffer, oSource);
        m_pReceiveBuffer->Release();
        m_pReceiveBuffer = nullptr;
    }
}

bool UDPSocket::Flush(uint32_t ulTimeoutMs)
{
    const Time tEnd = LocalClock::Now() + static_cast<int64_t>(ulTimeoutMs);
    for (;;) {
        StartSend();
        if (!m_pBlocked && !m_pDevice->HasOutput()) return true;
        // A full system buffer, or an emulated delay, holds the next datagram.
        if (LocalClock::Now() - tEnd >= 0) return false;
        Platform::Sleep(1);
    }
}

}  // namespace netkit
