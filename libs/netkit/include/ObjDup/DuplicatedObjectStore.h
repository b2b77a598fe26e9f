#pragma once
// The store of duplicated objects of the session: masters and duplicas by
// handle, the protocol on the reliable update channel, one peer store per
// other station, the observer of this station, and the passes that delete,
// give away and drop objects when the station leaves.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ObjDup/DOStoreBase.h"
#include "ObjDup/Load.h"
#include "ObjDup/ObjDupProtocol.h"
#include "ObjDup/Observer.h"
#include "ObjDup/PeerDOS.h"
#include "Utility/ControlInterface.h"
#include "Utility/PerfCounter.h"
#include "Utility/Store.h"
#include "Utility/Time.h"

namespace netkit {

class Channel;
class DiscoveryMecanism;
class DOFilter;
class Node;

// First and last object IDs that this station gives its own objects.
constexpr uint32_t FIRST_DYNAMIC_OBJECTID = 258;
constexpr uint32_t LAST_DYNAMIC_OBJECTID = 0x3FFFFF;

// What the store needs of the session's application object, which lives
// above it.
class DOSApplicationSeam {
public:
    virtual ~DOSApplicationSeam() = default;
    // Whether the application object exists, and its state.
    virtual bool HasApplication() = 0;
    virtual uint32_t GetApplicationState() = 0;
    // Whether this station masters the application object.
    virtual bool IsApplicationMaster() = 0;
    virtual bool TakeInStation(DOHandle hStation) = 0;
    // The station objects bound to the peer store, which has left the peer
    // table, let go of it before it is deleted.
    virtual void DisconnectStation(PeerDOS* pPeer) = 0;
    // Sends reliably through the station's object: STATION_ABSENT without
    // one, STATION_SKIPPED for the local station or one not connected.
    enum { STATION_ABSENT = -1, STATION_SKIPPED = 0, STATION_SENT = 1 };
    virtual int SendToStation(DOHandle hStation, Message* pMsg) = 0;
};

// Told of the migrations of this store's objects: load balancing waits for
// the ones it started.
class MigrationListener {
public:
    virtual ~MigrationListener() = default;
    virtual void OnMigrationStarted() = 0;
    virtual void OnMigrationCompleted() = 0;
};

class DuplicatedObjectStore : public DOStoreBase {
public:
    // How long a removed peer store waits for the calls still using it
    // before it leaves its deletion to the last of them.
    static constexpr uint32_t PEER_IN_USE_WAIT_MS = 20000;

    DuplicatedObjectStore();
    ~DuplicatedObjectStore() override;

    static DuplicatedObjectStore* GetInstance();
    // The store registered in the calling context; asserts that one exists.
    static DuplicatedObjectStore* LocateDOSContext(const void* pCaller = nullptr);

    bool Start(Node* pNode, bool bOwnsNode);
    bool OpenUpdateChannel();
    Node* GetNode() const { return m_poAssociatedNode; }
    Channel* GetUpdateChannel() const { return m_pUpdateChannel.load(); }
    ObjDupProtocol* GetProtocol() override { return m_poProtocol.get(); }
    void SetDiscoveryMecanism(DiscoveryMecanism* pMecanism) { m_poDiscovery = pMecanism; }
    void SetApplicationSeam(DOSApplicationSeam* pSeam) { m_pApplication = pSeam; }
    DOSApplicationSeam* GetApplicationSeam() const { return m_pApplication; }

    uint32_t AssignID(uint32_t ulClassID);
    bool AddToStore(DuplicatedObject* pDO);
    // Releases the store's reference.
    bool Remove(DOHandle hDO);
    void DeleteAllDOs(DOFilter* pFilter = nullptr);
    void PrepareToLeave();
    bool Leave(DOFilter* pFilter = nullptr);
    bool IsLeaving() const { return m_bLeaving; }
    bool IsClusterReady() const;

    // The peer table holds one reference on each of its peer stores; the
    // store is deleted when the last reference goes. The new peer store is
    // handed back unreferenced: a caller that goes on using it takes it with
    // GetPeer.
    PeerDOS* AddPeer(PeerNode* pPeerNode);
    bool RemovePeer(DOHandle hStation, bool bWait);
    // The station whose update channel sends from the address;
    // INVALID_DOHANDLE when none does.
    DOHandle FindStationByAddress(const InetAddress* pAddress);
    template <class F>
    void ForEachPeer(F&& f)
    {
        for (StoreIterator<PeerDOS> it(m_oPeers); !it.EndReached(); it.Advance()) f(it.GetItem());
    }
    uint32_t GetNbPeers() { return m_oPeers.GetSize(); }
    void UpdateQualityFactors();

    bool RegisterObserver(uint32_t ulObserver);
    bool UnregisterObserver();
    Observer& GetObserver() { return m_oObserver; }

    DOHandle GetLocalStationID() const override;
    // Unreferenced: for asking whether a station is known, or for a binding
    // that DOSApplicationSeam::DisconnectStation undoes before the deletion.
    // Whatever reads the peer store takes it with GetPeer.
    PeerDOS* FindPeer(DOHandle hStation) override;
    PeerDOS* GetPeer(DOHandle hStation) override;
    void ReleasePeer(PeerDOS* pPeer) override;
    DOHandle GetFirstPeerStationExcept(DOHandle hStation) override;
    DOControl* GetUserControl() override { return m_poAssociatedUserDOCtrlInterface; }
    DOControl* GetCoreControl() override { return m_poAssociatedCoreDOCtrlInterface; }
    void SetAssociatedUserDOCtrlInterface(DOControl* pControl);
    void SetAssociatedCoreDOCtrlInterface(DOControl* pControl);
    void CountUpdatesSent(uint32_t ulCount) override;
    uint32_t GetUpdatesSent() const { return m_ulUpdatesSent; }

    // Traces when this station masters far more than its share.
    void CheckLoad();
    Load& GetLoad() { return m_oLoad; }
    void SetMigrationListener(MigrationListener* pListener) { m_pMigrationListener = pListener; }
    void EmigrationAsked(DOHandle hDO, DOHandle hStation) override;
    // True when this station asked the station to take over the object, the
    // one way its master role may leave it; the object's requests are then
    // forgotten.
    bool TakeEmigration(DOHandle hDO, DOHandle hStation);
    // How long a refused claim is waited for: its claimant may never have
    // sent it here, and a later genuine migration to it looks the same.
    static constexpr uint32_t REFUSED_CLAIM_MS = 5000;
    // The object's master refused the station's claim to it, which may
    // still be on its way here. Each note refuses one claim of the station.
    void NoteRefusedClaim(DOHandle hDO, DOHandle hStation, Time tNow);
    // True, and the note is used, when the station's claim was refused
    // less than REFUSED_CLAIM_MS ago.
    bool TakeRefusedClaim(DOHandle hDO, DOHandle hStation, Time tNow);
    // The object's master changed in a way its master or the primary
    // directed: the claims refused before are answered.
    void ForgetRefusedClaims(DOHandle hDO);
    // Whether the object's ID comes from the session's ID generation: the
    // objects the stations create, not the station objects (which take their
    // station's ID) nor the well-known ones.
    static bool HasGrantedID(DOHandle hDO);
    // Whom such an object's ID was given to, as far as this station knows.
    struct IDGrant {
        enum Kind { UNKNOWN, GIVEN, NOT_GIVEN } eKind = UNKNOWN;
        DOHandle hStation;  // GIVEN: the station it was given to
    };
    IDGrant FindGrant(DOHandle hDO);
    // A station claimed an object whose ID was given to this one; true the
    // first time that station claims it. Every peer is told once that this
    // station masters the object, in the form a new master announces itself,
    // so that those that believed the claim follow: at once when the object
    // is published here, else when it is.
    bool NoteFalseClaim(DOHandle hDO, DOHandle hStation);
    // Tells every peer of the claims not told of yet; true when it did.
    bool AnnounceAgainstFalseClaims(DOHandle hDO);
    // Whether a claim of the station to take the object over is answered
    // with this station's announcement. A station that claimed the object's
    // ID too may have been given it as well (by a primary elected without
    // knowing of this station's grant), and would answer each answer: it is
    // answered once every REFUSED_CLAIM_MS at most.
    bool MayAnswerClaim(DOHandle hDO, DOHandle hStation, Time tNow);
    // Makes way for an object about to be published here: a duplica that
    // holds its handle was claimed by a station its ID was not given to, and
    // goes; the peers are told of the false claims. False when the handle
    // stays taken. bAnnounced: whether the peers were told, and so should
    // have the object's data sets once it is published.
    bool MakeWayForPublication(DOHandle hDO, bool& bAnnounced);
    void MigrationStarted() override;
    void MigrationCompleted() override;
    // Asks at most ulCount of this station's application masters, in order,
    // to emigrate to the station; the number that started.
    uint32_t AttemptingEmigrationOnDuplicationMasters(uint32_t ulCount, DOHandle hStation);

private:
    static uint32_t NodeLeavingCallback(void* pNodeID, void* pContext);
    // The station left: the claims of it refused here are not waited for.
    void ForgetStation(DOHandle hStation);
    bool DeleteEverywhere(DuplicatedObject* pDO);

    Node* m_poAssociatedNode = nullptr;
    bool m_bOwnsNode = false;
    Store<PeerDOS> m_oPeers;
    CriticalSection m_csPeers;
    std::unique_ptr<ObjDupProtocol> m_poProtocol;
    std::atomic<Channel*> m_pUpdateChannel{nullptr};
    CriticalSection m_csChannel;
    DiscoveryMecanism* m_poDiscovery = nullptr;
    DOSApplicationSeam* m_pApplication = nullptr;
    DOControl* m_poAssociatedUserDOCtrlInterface = nullptr;
    DOControl* m_poAssociatedCoreDOCtrlInterface = nullptr;
    uint32_t m_ulLeavingCallback = 0;
    std::atomic<bool> m_bLeaving{false};
    std::unique_ptr<PerfCounterFreq<uint32_t>> m_pUpdateCounter;
    std::atomic<uint32_t> m_ulUpdatesSent{0};
    Observer m_oObserver;
    Load m_oLoad;
    std::atomic<MigrationListener*> m_pMigrationListener{nullptr};
    // The stations each object was asked to emigrate to, unanswered yet.
    std::map<DOHandle, std::vector<DOHandle>> m_mEmigrations;
    // The stations whose claim to each object its master refused, and when.
    struct RefusedClaim {
        DOHandle hStation;
        Time tNoted;
    };
    std::map<DOHandle, std::vector<RefusedClaim>> m_mRefusedClaims;
    // The stations that claimed each object whose ID was given here, and
    // whether every peer was told this station masters it.
    struct FalseClaim {
        DOHandle hStation;
        bool bAnnounced = false;
        Time tAnnounced;
    };
    std::map<DOHandle, std::vector<FalseClaim>> m_mFalseClaims;
    // Guards the three.
    CriticalSection m_csEmigrations;
    InstanceRegistration m_psDOSInstanceControl{this, INSTANCE_DUPLICATED_OBJECT_STORE};
};

}  // namespace netkit
