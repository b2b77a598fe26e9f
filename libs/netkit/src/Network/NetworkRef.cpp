/*
 * Holds the address under which a node is reached: two host addresses and one port per channel,
 * with a count that ends at the highest channel set so far. SetHost and SetPort fill it, Write
 * sends it to a peer and Read rebuilds it there in the same field order. SetPort, GetPort and
 * Write use atomic references for the ports and their count, since a port can be set while another
 * thread is in Write.
 */
#include "Network/NetworkRef.h"

#include <atomic>
#include <cstring>

#include "Network/InetAddress.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

NetworkRef::NetworkRef() { Clear(); }

NetworkRef::NetworkRef(const NetworkRef& rNetRef)
{
    // Slots past the copied count must read as zero, and the copy below fills only the used ones.
    Clear();
    NK_CHECK(rNetRef.m_usNbPorts != 0);
    m_ulAddress = rNetRef.m_ulAddress;
    m_usNbPorts = rNetRef.m_usNbPorts;
    std::memcpy(m_ausPorts, rNetRef.m_ausPorts, m_usNbPorts * sizeof m_ausPorts[0]);
    m_ulSecondAddress = rNetRef.m_ulSecondAddress;
}

void NetworkRef::Clear()
{
    m_ulAddress = 0;
    std::memset(m_ausPorts, 0, sizeof m_ausPorts);
    m_usNbPorts = 0;
    m_ulSecondAddress = 0;
}

bool NetworkRef::SetHost(const char* szHost)
{
    InetAddress oAddress;
    if (!oAddress.SetHost(szHost)) return false;
    m_ulAddress = m_ulSecondAddress = oAddress.GetAddress();
    return true;
}

void NetworkRef::SetPort(uint16_t usChannel, uint16_t usPort)
{
    if (usChannel >= MAX_PORTS) {
        NK_TRACE(1, "Channel number out of bound");
        NK_CHECK(false);
        return;
    }
    // A channel publishes its port while the node's dispatching threads may
    // already be writing the reference to a peer.
    std::atomic_ref<uint16_t>(m_ausPorts[usChannel]).store(usPort, std::memory_order_release);
    // The port is stored before the count that makes it visible, so a thread that acquires the new
    // count also sees the port. The count grows here and does not shrink: setting channel 2 on an
    // empty reference makes it 3, with ports 0 and 1 still zero.
    std::atomic_ref<uint16_t> oNbPorts(m_usNbPorts);
    if (oNbPorts.load(std::memory_order_relaxed) < usChannel + 1)
        oNbPorts.store(static_cast<uint16_t>(usChannel + 1), std::memory_order_release);
}

uint16_t NetworkRef::GetPort(uint16_t usChannel) const
{
    if (usChannel >= MAX_PORTS) {
        NK_TRACE(1, "Channel number out of bound");
        NK_CHECK(false);
        return 0;
    }
    return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(m_ausPorts[usChannel])).load(std::memory_order_acquire);
}

void NetworkRef::Write(Message& oMessage) const
{
    NK_CHECK(m_usNbPorts != 0);
    // Load the count once, so that the number sent matches the ports that follow even if SetPort
    // raises it meanwhile.
    const uint16_t usNbPorts = std::atomic_ref<uint16_t>(const_cast<uint16_t&>(m_usNbPorts)).load(std::memory_order_acquire);
    oMessage << m_ulAddress << usNbPorts;
    for (uint16_t i = 0; i < usNbPorts; ++i) oMessage << GetPort(i);
    oMessage << m_ulSecondAddress;
}

bool NetworkRef::Read(Message& oMessage)
{
    // A list shorter than the one held before must not leave old ports behind it.
    std::memset(m_ausPorts, 0, sizeof m_ausPorts);
    uint16_t usNbPorts = 0;
    if (!oMessage.ExtractData(&m_ulAddress, sizeof m_ulAddress) || !oMessage.ExtractData(&usNbPorts, sizeof usNbPorts))
        return false;
    // The count comes from the network: more ports than slots are refused.
    if (usNbPorts > MAX_PORTS) {
        m_usNbPorts = 0;
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND, 0);
        return false;
    }
    m_usNbPorts = usNbPorts;
    for (uint16_t i = 0; i < usNbPorts; ++i)
        if (!oMessage.ExtractData(&m_ausPorts[i], sizeof m_ausPorts[i])) return false;
    return oMessage.ExtractData(&m_ulSecondAddress, sizeof m_ulSecondAddress);
}

}  // namespace netkit
