#pragma once
// One station's place in a session: its network, its cluster, its node ID and
// the record it presents when it joins.
#include <atomic>
#include <cstdint>
#include <memory>

#include "DC/AuthenticationInfo.h"

namespace netkit {

class Cluster;
class NodeNetwork;

class Node {
public:
    explicit Node(bool bInitNow = true);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    bool Init();
    bool InitAsPrimary(uint16_t usPort);
    bool InitAsSecondary(const char* szHost, uint16_t usPort);

    Cluster* GetCluster() const { return m_pCluster.get(); }
    NodeNetwork* GetNetwork() const { return m_pNetwork.get(); }
    uint16_t GetRole() const;
    uint32_t GetID() const { return m_ulNodeID; }
    void SetID(uint32_t ulID) { m_ulNodeID = ulID; }
    bool IsReady() const { return m_bReady; }
    AuthenticationInfo& GetAuthenticationInfo() { return m_oAuthenticationInfo; }
    uint32_t GetMachineID() const;

private:
    std::atomic<bool> m_bReady{false};
    std::unique_ptr<NodeNetwork> m_pNetwork;
    std::unique_ptr<Cluster> m_pCluster;
    std::atomic<uint32_t> m_ulNodeID{0};
    AuthenticationInfo m_oAuthenticationInfo;
};

}  // namespace netkit
