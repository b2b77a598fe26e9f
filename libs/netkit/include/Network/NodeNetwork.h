#pragma once
// The network side of a cluster node: its host address and up to 16 numbered
// channels, and the counters of what they receive.
#include <cstdint>
#include <memory>

#include "Network/Channel.h"
#include "Network/InterfaceInfo.h"
#include "Network/NetworkRef.h"
#include "Utility/CriticalSection.h"
#include "Utility/TraceCounter.h"

namespace netkit {

class NodeNetwork {
public:
    static constexpr uint32_t NB_CHANNEL_SLOTS = 16;
    static constexpr uint32_t HOST_NAME_SIZE = 256;

    NodeNetwork();
    ~NodeNetwork();
    NodeNetwork(const NodeNetwork&) = delete;
    NodeNetwork& operator=(const NodeNetwork&) = delete;

    // Finds the host's address; false when the host name is unavailable or
    // does not resolve.
    bool Init();
    // Null, with "Index out of bound", for a number of 16 or more.
    Channel* CreateChannel(uint16_t usNumber, MessageHandler* pHandler, bool bThreaded);
    void DeleteChannel(Channel* pChannel);
    Channel* GetChannel(uint16_t usNumber) const;
    NetworkRef* GetNetworkRef() const { return m_pNetworkRef.get(); }
    // In: the room of the list; out: the number of interfaces.
    bool GetInterfaces(InterfaceInfo* pList, uint32_t& ulCount);

    // What the channels' transports receive, from their threads.
    void CountReception(uint32_t ulBytes);

private:
    std::unique_ptr<TraceCounter> m_pBytesReceived;
    std::unique_ptr<TraceCounter> m_pPacketsReceived;
    uint32_t m_ulNbChannels = 0;
    Channel* m_apChannels[NB_CHANNEL_SLOTS] = {};
    std::unique_ptr<NetworkRef> m_pNetworkRef;
    CriticalSection m_csCounters;
};

}  // namespace netkit
