#pragma once
// Another station's store as the local store sees it: the connection to that
// station's update channel, what it registered as its observer, the quality of
// the connection, and whether it has announced the end of its stream.
#include <atomic>
#include <cstdint>

#include "Network/InetAddress.h"
#include "Network/QualityFactor.h"
#include "ObjDup/Load.h"
#include "ObjDup/DOHandle.h"
#include "ObjDup/Observer.h"
#include "Utility/CriticalSection.h"
#include "Utility/RefCount.h"
#include "Utility/Time.h"

namespace netkit {

class Connection;
class DuplicatedObjectStore;
class Message;
class PeerNode;

constexpr uint16_t UPDATE_CHANNEL_NUMBER = 1;

// What the peer registered as its observer, and the distance from it to the
// last object asked about, kept for a second.
class PeerObserver {
public:
    static constexpr uint32_t DISTANCE_MAX_AGE_MS = 1000;

    void Bind(DuplicatedObjectStore* pStore, Observer* pLocalObserver);
    Observer& GetObserver() { return m_oObserver; }
    double GetDistance(DOHandle hTarget);

private:
    DuplicatedObjectStore* m_pStore = nullptr;
    Observer m_oObserver;
    Observer* m_pLocalObserver = nullptr;
    CriticalSection m_cs;
    double m_dDistance = -1.0;
    uint32_t m_ulObserverUsed = 0;
    DOHandle m_hTarget;
    Time m_tComputed;
};

class PeerDOS {
public:
    static constexpr uint32_t FLUSH_LIMIT_MS = 20000;

    PeerDOS() = default;
    ~PeerDOS();
    PeerDOS(const PeerDOS&) = delete;
    PeerDOS& operator=(const PeerDOS&) = delete;

    RefCount& GetRefCountObject() { return m_oRefCount; }

    bool Init(PeerNode* pPeerNode);
    PeerNode* GetPeerNode() const { return m_pPeerNode; }
    Connection* GetConnection() const;
    bool HasConnection() const { return m_poConnection != nullptr; }
    // The station handle of the peer.
    DOHandle GetStation() const { return m_hStation; }
    // Where the peer's update channel sends from.
    const InetAddress& GetUpdateAddress() const { return m_oUpdateAddress; }
    PeerObserver& GetObserver() { return m_oObserver; }
    QualityFactor& GetQualityFactor() { return m_oQualityFactor; }
    Load& GetLoad() { return m_oLoad; }

    bool Send(Message* pMsg, bool bReliable = true);
    void SetEOS();
    bool IsAtEOS() const { return m_bAtEOS; }
    bool WaitDisconnection();
    void WaitEOS();
    void Flush();
    double GetObserverDistance(DOHandle hTarget) { return m_oObserver.GetDistance(hTarget); }

private:
    static uint32_t OnConnectionFault(void* pConnection, void* pContext);

    RefCount m_oRefCount;
    std::atomic<bool> m_bAtEOS{false};
    PeerNode* m_pPeerNode = nullptr;
    Connection* m_poConnection = nullptr;
    DOHandle m_hStation;
    InetAddress m_oUpdateAddress;
    PeerObserver m_oObserver;
    Load m_oLoad;
    QualityFactor m_oQualityFactor;
};

}  // namespace netkit
