#include "Network/UDPQueuingDevice.h"

#include <utility>

#include "Network/Datagram.h"
#include "Network/NetworkSubsystem.h"
#include "Utility/LocalClock.h"

namespace netkit {

UDPQueuingDevice::UDPQueuingDevice()
{
    m_pOutputSocket = std::make_unique<VirtualSocket>(NetworkSubsystem::GetEmulationSettings2());
    m_oOutputSide.Connect(m_pOutputSocket.get());
    m_pOutputTail = m_pOutputSocket.get();
    m_pInputSocket = std::make_unique<VirtualSocket>(NetworkSubsystem::GetEmulationSettings1());
    m_pInputSocket->Connect(&m_oInputSide);
    m_pInputHead = m_pInputSocket.get();
    EmulationSettings* pOutputSettings = NetworkSubsystem::GetEmulationSettings2();
    QueuedEmulationSettings* pInputSettings = NetworkSubsystem::GetEmulationSettings1();
    if (!NetworkSubsystem::IsEmulationEnabled() || !pOutputSettings || !pInputSettings) return;
    m_pOutputLatency = std::make_unique<VirtualLatency>(pOutputSettings);
    m_pOutputSocket->Connect(m_pOutputLatency.get());
    m_pOutputTail = m_pOutputLatency.get();
    m_pInputRouter = std::make_unique<VirtualRouter>(pInputSettings);
    m_pInputRouter->Connect(m_pInputSocket.get());
    m_pInputLatency = std::make_unique<VirtualLatency>(pInputSettings);
    m_pInputLatency->Connect(m_pInputRouter.get());
    m_pInputHead = m_pInputLatency.get();
}

UDPQueuingDevice::~UDPQueuingDevice()
{
    m_pOutputLatency.reset();
    m_pInputLatency.reset();
    m_pInputRouter.reset();
    m_pOutputSocket.reset();
    m_pInputSocket.reset();
    m_oOutputSide.Flush();
    m_oInputSide.Flush();
}

void UDPQueuingDevice::Send(PacketOut* pPacket, Time tNow)
{
    // Header, payload and checksum: sized to the packet, so that the small
    // packets of a busy link stay small allocations, with room for what
    // compression adds to data that does not compress (a flag bit a byte).
    const uint32_t ulPlain = pPacket->GetTotalLength() + DATAGRAM_TRAILER;
    auto* pDatagram = new Buffer(ulPlain + ulPlain / 8 + 16);
    // Marks congestion, stamps the time, serialises and applies the encoders.
    BuildDatagram(*pPacket, *pDatagram, tNow);
    auto* pItem = new DatagramItem(pDatagram, pPacket->GetAddress());
    // Due from the time the datagram was stamped with, a moment ago.
    const Time tQueued = pPacket->GetIOTime();
    if (pPacket->TestFlags(CONGESTED))
        m_oOutputSide.PushFront(pItem, tQueued);
    else
        m_oOutputSide.Push(pItem, tQueued);
    pItem->Release();
    pDatagram->Release();
}

bool UDPQueuingDevice::GetDatagramToSend(Buffer** ppBuffer, InetAddress& oAddress)
{
    *ppBuffer = nullptr;
    auto* pItem = static_cast<DatagramItem*>(m_pOutputTail->Receive());
    if (!pItem) return false;
    pItem->GetBuffer()->AddRef();
    *ppBuffer = pItem->GetBuffer();
    oAddress = pItem->GetAddress();
    m_pOutputTail->Pop();
    return true;
}

void UDPQueuingDevice::DatagramReceived(Buffer* pBuffer, const InetAddress& oAddress)
{
    auto* pItem = new DatagramItem(pBuffer, oAddress);
    m_pInputHead->Push(pItem, LocalClock::Now());
    pItem->Release();
}

PacketIn* UDPQueuingDevice::GetReceivedPacket()
{
    // A datagram that does not decode is counted and dropped, and the ones
    // behind it are read on: a stranger's junk must not hold them back.
    while (auto* pItem = static_cast<DatagramItem*>(m_oInputSide.Receive())) {
        if (TransportCounters* pCounters = NetworkSubsystem::GetTransportCounters()) {
            pCounters->Get(TransportCounters::BPS_RECV)->Add(pItem->GetSize() * 8);
            pCounters->Get(TransportCounters::PACKET_RECV)->Add(1);
        }
        // Decrypts, decodes and parses (the packet gets its reception time);
        // a datagram that fails goes to the error hook.
        PacketIn* pPacket = ParseDatagram(*pItem->GetBuffer(), pItem->GetAddress(), 0);
        m_oInputSide.Pop();
        if (pPacket) return pPacket;
        ++m_ulUndecodable;
    }
    return nullptr;
}

uint32_t UDPQueuingDevice::TakeUndecodableCount() { return std::exchange(m_ulUndecodable, 0); }

bool UDPQueuingDevice::HasOutput() const
{
    return m_oOutputSide.GetCount() > 0 || m_pOutputSocket->GetCount() > 0 ||
           (m_pOutputLatency && m_pOutputLatency->GetCount() > 0);
}

bool UDPQueuingDevice::IsCongested() { return netkit::IsCongested(); }

bool UDPQueuingDevice::IsOutputLate() const
{
    if (m_oOutputSide.GetCount() == 0) return false;
    return LocalClock::Now() - m_oOutputSide.GetFirstDueTime() > LATE_OUTPUT_MS;
}

}  // namespace netkit
