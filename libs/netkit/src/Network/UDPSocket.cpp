#include "Network/UDPSocket.h"

#include "Network/NetworkSubsystem.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"
#include "Utility/Random.h"

namespace netkit {

UDPSocket::UDPSocket()
    : Socket(PROTOCOL_UDP),
      m_pDevice(std::make_unique<UDPQueuingDevice>()),
      m_pRecvIOContext(std::make_unique<IOContext>(this)),
      m_pSendIOContext(std::make_unique<IOContext>(this))
{
}

UDPSocket::~UDPSocket()
{
    Close();
    // Closing aborted what was in flight; the completions release its buffers.
    OnSendComplete();
    OnReceiveComplete();
}

void UDPSocket::SetEvents(Event* pRecvEvent, Event* pSendEvent)
{
    m_pRecvIOContext->oAsyncIOContext.SetEvent(pRecvEvent);
    m_pSendIOContext->oAsyncIOContext.SetEvent(pSendEvent);
}

bool UDPSocket::Bind(uint16_t usPort, uint16_t& usBoundPort)
{
    if (!SetBuffers() || !SetNonBlocking(true)) return false;
    InetAddress oAddress(NetworkSubsystem::GetBindAddress(), usPort);
    if (!Socket::Bind(oAddress)) return false;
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
    IOContext& oContext = *m_pSendIOContext;
    Buffer* pBuffer = nullptr;
    if (!m_bSendPending && m_pDevice->GetDatagramToSend(&pBuffer, oContext.oAddress)) {
        m_bSendPending = true;
        oContext.pBuffer = pBuffer;
        oContext.ulBytes = 0;
        oContext.oAsyncIOContext.Reset();
        // A send refused at once still completes through the event, which goes
        // on with the next datagram.
        if (SendTo(*pBuffer, oContext.oAddress, oContext.ulBytes, oContext.oAsyncIOContext) != 0)
            oContext.oAsyncIOContext.Set();
    }
    PublishOutput();
}

void UDPSocket::OnSendComplete()
{
    IOContext& oContext = *m_pSendIOContext;
    Buffer* pBuffer = oContext.pBuffer;
    if (!pBuffer) return;
    oContext.pBuffer = nullptr;
    uint32_t ulTransferred = 0;
    if (GetResult(oContext.oAsyncIOContext, ulTransferred) == 0) {
        NK_CHECK(ulTransferred == pBuffer->GetContentSize());
        if (TransportCounters* pCounters = NetworkSubsystem::GetTransportCounters()) {
            pCounters->Get(TransportCounters::BPS_SENT)->Add(8 * pBuffer->GetContentSize());
            pCounters->Get(TransportCounters::PACKET_SENT)->Add(1);
        }
    }
    pBuffer->Release();
    m_bSendPending = false;
    if (IsUsable()) StartSend();
}

bool UDPSocket::Flush(uint32_t ulTimeoutMs)
{
    const Time tEnd = LocalClock::Now() + static_cast<int64_t>(ulTimeoutMs);
    for (;;) {
        if (!m_bSendPending) StartSend();
        if (m_bSendPending) {
            constexpr auto ulIncomplete = static_cast<uint32_t>(platsock::WSA_IO_INCOMPLETE);
            uint32_t ulBytes = 0;
            if (GetResult(m_pSendIOContext->oAsyncIOContext, ulBytes) != ulIncomplete) {
                OnSendComplete();
                continue;
            }
        } else if (!m_pDevice->HasOutput()) {
            return true;
        }
        // A full system buffer, or an emulated delay, holds the next datagram.
        if (LocalClock::Now() - tEnd >= 0) return false;
        Platform::Sleep(1);
    }
}

void UDPSocket::StartReceive()
{
    IOContext& oContext = *m_pRecvIOContext;
    Platform::SystemCheck(oContext.oAsyncIOContext.GetEvent() != nullptr,
                          "m_pRecvIOContext->m_oAsyncIOContext.GetEvent()!=NULL", __FILE__, __LINE__);
    NK_CHECK(!m_bRecvPending);
    if (!oContext.oAsyncIOContext.GetEvent() || m_bRecvPending) return;
    m_bRecvPending = true;
    oContext.pBuffer = new Buffer(RECEIVE_BUFFER_SIZE);
    oContext.ulBytes = 0;
    oContext.oAsyncIOContext.Reset();
    if (RecvFrom(*oContext.pBuffer, oContext.oAddress, oContext.ulBytes, oContext.oAsyncIOContext) != 0)
        oContext.oAsyncIOContext.Set();
}

void UDPSocket::OnReceiveComplete()
{
    IOContext& oContext = *m_pRecvIOContext;
    Buffer* pBuffer = oContext.pBuffer;
    if (!pBuffer) return;
    oContext.pBuffer = nullptr;
    uint32_t ulTransferred = 0;
    const uint32_t ulResult = GetResult(oContext.oAsyncIOContext, ulTransferred);
    if (ulResult == 0) pBuffer->SetContentSize(ulTransferred);
    m_bRecvPending = false;
    if (!IsUsable()) {
        pBuffer->Release();
        return;
    }
    // Failed receptions and empty datagrams are dropped.
    if (ulResult == 0 && ulTransferred > 0) {
        bool bLost = false;
        if (NetworkSubsystem::IsEmulationEnabled())
            if (QueuedEmulationSettings* pSettings = NetworkSubsystem::GetEmulationSettings1())
                bLost = pSettings->GetLossProbability() > static_cast<double>(Random()) / RANDOM_MAX;
        if (!bLost) DatagramReceived(pBuffer, oContext.oAddress);
    }
    StartReceive();
    pBuffer->Release();
}

}  // namespace netkit
