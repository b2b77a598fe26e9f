#pragma once
// Decides which stations learn of which objects: told of every station that
// joins and of every master that registers with the store.
#include <cstdint>

namespace netkit {

class DuplicatedObject;
class DuplicatedObjectStore;
class PeerNode;

class DiscoveryMecanism {
public:
    DiscoveryMecanism() = default;
    virtual ~DiscoveryMecanism();
    DiscoveryMecanism(const DiscoveryMecanism&) = delete;
    DiscoveryMecanism& operator=(const DiscoveryMecanism&) = delete;

    void Attach(DuplicatedObjectStore* pStore);
    void Detach();
    DuplicatedObjectStore* GetDOS() const { return m_poAssociatedDOS; }

    virtual void NodeJoined(PeerNode* pPeerNode) = 0;
    virtual void DORegistered(DuplicatedObject* pDO) = 0;

private:
    static uint32_t NewNodeCallback(void* pPeerNode, void* pContext);

    DuplicatedObjectStore* m_poAssociatedDOS = nullptr;
    uint32_t m_ulCallback = 0;
};

// Every station learns every object: a joining station gets the masters of
// every station, a new master goes to every station.
class FullGraphDiscoveryMecanism : public DiscoveryMecanism {
public:
    void NodeJoined(PeerNode* pPeerNode) override;
    void DORegistered(DuplicatedObject* pDO) override;
};

// Gives the objects of a failed station a new master, or deletes them.
class FailureRecoveryMecanism {
public:
    FailureRecoveryMecanism() = default;
    ~FailureRecoveryMecanism();
    FailureRecoveryMecanism(const FailureRecoveryMecanism&) = delete;
    FailureRecoveryMecanism& operator=(const FailureRecoveryMecanism&) = delete;

    void Attach(DuplicatedObjectStore* pStore);
    void Detach();

    void HandleFault(PeerNode* pFailedNode);
    // The objects of the failed station (a station handle) on the primary,
    // which takes over or deletes them, and on the other stations, which
    // note the primary as their master until it says otherwise.
    void RecoverAsPrimary(uint32_t hFailedStation);
    void FollowPrimary(uint32_t hFailedStation);
    uint32_t GetRecoveries() const { return m_ulRecoveries; }

private:
    static uint32_t FailureCallback(void* pPeerNode, void* pContext);

    DuplicatedObjectStore* m_poAssociatedDOS = nullptr;
    uint32_t m_ulCallback = 0;
    uint32_t m_ulRecoveries = 0;
};

}  // namespace netkit
