/*
 * Keeps the channels of one node in numbered slots, together with the NetworkRef that tells peers
 * how to reach them. Init has to succeed first: it sets up the counters, empties the slots and
 * finds the host address. CreateChannel and DeleteChannel then keep slot and published port in
 * step, and CountReception adds up what arrives.
 */
#include "Network/NodeNetwork.h"

#include <cstdio>

#include "Network/NetworkErrors.h"
#include "Network/NetworkSubsystem.h"
#include "Network/Socket.h"
#include "Utility/Trace.h"
#include "platsock/WinSockAddress.h"
#include "platsock/WinSockStartup.h"

namespace netkit {

namespace {
constexpr uint32_t kBytesCategory = 0x40000;
constexpr uint32_t kPacketsCategory = 0x80000;
constexpr uint32_t kNetworkTraces = 8;
}  // namespace

NodeNetwork::NodeNetwork() = default;

NodeNetwork::~NodeNetwork() { m_pNetworkRef.reset(); }

bool NodeNetwork::Init()
{
    m_pBytesReceived = std::make_unique<TraceCounter>(kBytesCategory, "BytesReceived");
    m_pPacketsReceived = std::make_unique<TraceCounter>(kPacketsCategory, "PacketsReceived");
    m_ulNbChannels = NB_CHANNEL_SLOTS;
    char szHostName[HOST_NAME_SIZE];
    if (platsock::gethostname(szHostName, sizeof szHostName) != 0) {
        const int iError = platsock::WSAGetLastError();
        NK_TRACE(kNetworkTraces, "gethostname failed with error %d", iError);
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_WINSOCK_INIT, static_cast<uint32_t>(iError));
        return false;
    }
    for (Channel*& pChannel : m_apChannels) pChannel = nullptr;
    m_pNetworkRef = std::make_unique<NetworkRef>();
    // A station bound to one address is reached there, and counts as a
    // machine of its own.
    if (const uint32_t ulBound = NetworkSubsystem::GetBindAddress()) {
        // The bound address replaces the host name as dotted text, highest byte first: 0x0A000005
        // becomes 10.0.0.5.
        std::snprintf(szHostName, sizeof szHostName, "%u.%u.%u.%u", ulBound >> 24, (ulBound >> 16) & 0xFF,
                      (ulBound >> 8) & 0xFF, ulBound & 0xFF);
    }
    return m_pNetworkRef->SetHost(szHostName);
}

Channel* NodeNetwork::CreateChannel(uint16_t usNumber, MessageHandler* pHandler, bool bThreaded)
{
    // Before Init there is no reference, and every number is refused.
    if (usNumber >= m_ulNbChannels || !m_pNetworkRef) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND, 0);
        return nullptr;
    }
    auto* pChannel = new Channel(this, usNumber, pHandler, bThreaded);
    m_apChannels[usNumber] = pChannel;
    m_pNetworkRef->SetPort(usNumber, pChannel->GetPort());
    return pChannel;
}

// Slot and port are withdrawn before the object is freed, so GetChannel no longer returns it by
// then. A null channel is ignored.
void NodeNetwork::DeleteChannel(Channel* pChannel)
{
    if (!pChannel) return;
    const uint16_t usNumber = pChannel->GetNumber();
    // The slot is cleared only if it holds this very channel, so another channel under the same
    // number keeps its slot and port.
    if (usNumber < NB_CHANNEL_SLOTS && m_apChannels[usNumber] == pChannel) {
        m_apChannels[usNumber] = nullptr;
        if (m_pNetworkRef) m_pNetworkRef->SetPort(usNumber, 0);
    }
    delete pChannel;
}

Channel* NodeNetwork::GetChannel(uint16_t usNumber) const
{
    return usNumber < m_ulNbChannels ? m_apChannels[usNumber] : nullptr;
}

bool NodeNetwork::GetInterfaces(InterfaceInfo* pList, uint32_t& ulCount)
{
    // The socket serves only this query and goes away on return; if it cannot be created, the
    // count is set to zero.
    Socket oSocket(Socket::PROTOCOL_UDP);
    if (!oSocket.Create()) {
        ulCount = 0;
        return false;
    }
    return oSocket.GetInterfaceList(pList, ulCount);
}

void NodeNetwork::CountReception(uint32_t ulBytes)
{
    ScopedCS lock(m_csCounters, "NodeNetwork::CountReception");
    // The counters exist only from Init on, and earlier receptions go uncounted. One lock over
    // both keeps bytes and packets in step.
    if (!m_pBytesReceived) return;
    m_pBytesReceived->Add(ulBytes);
    m_pPacketsReceived->Increment();
}

}  // namespace netkit
