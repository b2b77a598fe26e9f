/*
 * Holds a station's duplicated objects by handle, together with the peer stores of the other
 * stations and the notes on who claims which object. Start ties the store to a node,
 * OpenUpdateChannel begins listening, and PrepareToLeave, Leave and the destructor wind it down in
 * that order. Selections by role and by deletion state drive the bulk passes, which work on copied
 * handles and look each object up again. Peers and objects are reference counted, so whoever drops
 * the last reference to a peer deletes it. Separate locks cover the channel, changes to the peer
 * table and the claim notes, and announcements are sent after the notes' lock is released.
 */
#include "ObjDup/DuplicatedObjectStore.h"

#include <algorithm>
#include <utility>

#include "DC/Cluster.h"
#include "DC/ClusterDispatcher.h"
#include "DC/IDGenerationAlgo.h"
#include "DC/Node.h"
#include "DC/PeerNode.h"
#include "Network/Channel.h"
#include "Network/NodeNetwork.h"
#include "ObjDup/DOControl.h"
#include "ObjDup/DOFilter.h"
#include "ObjDup/DiscoveryMecanism.h"
#include "ObjDup/GenericSelectionIterator.h"
#include "ObjDup/PtrSelection.h"
#include "ObjDup/ScopedDORef.h"
#include "Utility/CounterManager.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"
#include "Utility/SpinTest.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {

// Returns the live selection, which shrinks and grows as properties change; a pass that alters
// those properties should walk the result of Handles instead.
Store<DuplicatedObject>& Selection(DOStoreBase& oStore, uint32_t ulProperty, uint32_t ulValue)
{
    return *oStore.GetDOSBP().GetSelectionByProperty(ulProperty)->GetSelection(ulValue);
}

// The handles of a selection, taken under its lock: the passes below change
// the selection while they walk it.
std::vector<DOHandle> Handles(Store<DuplicatedObject>& oSelection)
{
    // Handles are copied rather than pointers, so an object may vanish after the copy: callers
    // have to look each one up and accept a null.
    std::vector<DOHandle> vHandles;
    GenericSelectionIterator it(oSelection, nullptr);
    for (it.GotoStart(); !it.EndReached(); it.Advance()) vHandles.push_back(it.GetCurrent());
    return vHandles;
}

}  // namespace

// The protocol gets a pointer to this store while it is still being built. The counter is
// registered only if a manager exists, and the destructor makes the same test before taking it
// out.
DuplicatedObjectStore::DuplicatedObjectStore() : m_poProtocol(std::make_unique<ObjDupProtocol>(this))
{
    m_pUpdateCounter = std::make_unique<PerfCounterFreq<uint32_t>>("UpdatesSent", 0x10);
    if (CounterManager::HasInstance()) CounterManager::GetInstance()->Register(m_pUpdateCounter.get());
    m_oObserver.Bind(this);
}

// The order matters throughout: expiry stops, peers go, then the leaving callback, the channel,
// the node if owned, the objects and at last the protocol. Each step still uses something that a
// later one destroys.
DuplicatedObjectStore::~DuplicatedObjectStore()
{
    NK_CHECK(m_bLeaving);
    m_bLeaving = true;
    // Its task dispatches into the update channel.
    m_poProtocol->StopExpiry();
    // Peers first: their connections belong to the update channel.
    std::vector<DOHandle> vhPeers;
    // Collected first, because detaching changes the table that the walk runs over.
    ForEachPeer([&](PeerDOS* pPeer) { vhPeers.push_back(pPeer->GetStation()); });
    for (DOHandle hStation : vhPeers)
        if (PeerDOS* pPeer = m_oPeers.Detach(hStation)) ReleasePeer(pPeer);
    if (m_poAssociatedNode && m_ulLeavingCallback)
        m_poAssociatedNode->GetCluster()->RemoveNodeLeavingCallback(m_ulLeavingCallback);
    // Swapped for null before the deletion, so that a later load of the pointer does not return a
    // deleted channel. The node's network deletes it, hence before the node itself goes.
    if (Channel* pChannel = m_pUpdateChannel.exchange(nullptr))
        m_poAssociatedNode->GetNetwork()->DeleteChannel(pChannel);
    if (m_bOwnsNode) delete m_poAssociatedNode;
    m_poAssociatedNode = nullptr;
    NK_CHECK(m_pUpdateCounter!=NULL);
    if (CounterManager::HasInstance()) CounterManager::GetInstance()->Unregister(m_pUpdateCounter.get());
    // The objects go before the protocol their destruction may still name.
    for (DOHandle hDO : Handles(*this)) RemoveKey(hDO, true);
    NK_CHECK(m_poProtocol!=NULL);
    m_poProtocol.reset();
}

DuplicatedObjectStore* DuplicatedObjectStore::GetInstance()
{
    return static_cast<DuplicatedObjectStore*>(DOStoreBase::GetInstance());
}

// The argument is ignored: the store is found through the control interface.
DuplicatedObjectStore* DuplicatedObjectStore::LocateDOSContext(const void*)
{
    auto* pIC = static_cast<DuplicatedObjectStore*>(ControlInterface::GetInstance(INSTANCE_DUPLICATED_OBJECT_STORE));
    NK_CHECK(pIC!=NULL);
    return pIC;
}

// Works once per store: a null node or a second call gives false. With bOwnsNode set, the
// destructor deletes the node. Listening does not start here but in OpenUpdateChannel.
bool DuplicatedObjectStore::Start(Node* pNode, bool bOwnsNode)
{
    NK_CHECK(pNode!=NULL && m_poAssociatedNode==NULL);
    if (!pNode || m_poAssociatedNode) return false;
    m_poAssociatedNode = pNode;
    m_bOwnsNode = bOwnsNode;
    Cluster* pCluster = pNode->GetCluster();
    // Where this node has a dispatcher, generated object IDs are confined to the dynamic range,
    // the same range that HasGrantedID tests.
    if (ClusterDispatcher* pDispatcher = pCluster->GetDispatcher())
        pDispatcher->GetIDAlgo().SetPoolRange(ID_CATEGORY_OBJECT, FIRST_DYNAMIC_OBJECTID, LAST_DYNAMIC_OBJECTID);
    // The callback receives this store as its context, so the destructor has to withdraw it before
    // the store is gone.
    m_ulLeavingCallback = pCluster->AddNodeLeavingCallback(&DuplicatedObjectStore::NodeLeavingCallback, this);
    return true;
}

// The lock keeps two threads from creating the channel twice, and a call that finds one already
// there gives true. A failed creation leaves the pointer null, so the call can be repeated.
bool DuplicatedObjectStore::OpenUpdateChannel()
{
    ScopedCS lock(m_csChannel, "DuplicatedObjectStore::OpenUpdateChannel");
    if (m_pUpdateChannel.load()) return true;
    NK_CHECK(m_poAssociatedNode!=NULL);
    if (!m_poAssociatedNode) return false;
    Channel* pChannel = m_poAssociatedNode->GetNetwork()->CreateChannel(UPDATE_CHANNEL_NUMBER, m_poProtocol.get(), true);
    if (!pChannel) return false;
    m_pUpdateChannel = pChannel;
    NK_TRACE(0x10, "Created the reliable update channel.  Ready to listen");
    return pChannel->Listen(0, Channel::LISTEN_OWN_PORT);
}

// Gives 0 without a node or a dispatcher, and AddToStore turns away an object with that ID.
uint32_t DuplicatedObjectStore::AssignID(uint32_t ulClassID)
{
    uint32_t ulID = 0;
    if (m_poAssociatedNode && m_poAssociatedNode->GetCluster()->GetDispatcher())
        ulID = m_poAssociatedNode->GetCluster()->GetDispatcher()->GetIDAlgo().GetID(ID_CATEGORY_OBJECT);
    NK_TRACE(0x10, "Assigning ID %d for an object of class %d", ulID, ulClassID);
    return ulID;
}

// The store's own reference is counted before the insertion, so the object is never in the table
// with a count of 0. A failed insertion takes the count back and does not delete the object, which
// stays with the caller.
bool DuplicatedObjectStore::AddToStore(DuplicatedObject* pDO)
{
    NK_CHECK(pDO!=NULL);
    if (!pDO) return false;
    pDO->InvokeInitDO();
    const DOHandle hDO = pDO->_GetHandle();
    NK_CHECK(hDO!=INVALID_DOHANDLE);
    if (hDO == INVALID_DOHANDLE || hDO.GetObjectID() == 0) return false;
    pDO->GetRefCountObject().Increment();
    NK_CHECK(pDO->GetRefCount()==1);
    if (!Insert(hDO, pDO)) {
        pDO->GetRefCountObject().Decrement();
        return false;
    }
    // The role property is derived from the master station at this point; from then on
    // ChangeMasterStation keeps the two in step. Only masters are reported to the discovery.
    const bool bMaster = pDO->IsADuplicationMaster();
    if (!SetProperty(hDO, PROPERTY_ROLE, bMaster ? ROLE_DUPLICATION_MASTER : ROLE_DUPLICA)) return false;
    if (bMaster && m_poDiscovery) m_poDiscovery->DORegistered(pDO);
    if (m_poAssociatedNode && m_poAssociatedNode->GetCluster()->GetDispatcher())
        m_poAssociatedNode->GetCluster()->GetDispatcher()->GetIDAlgo().MarkUsed(ID_CATEGORY_OBJECT, hDO.GetObjectID());
    return true;
}

// Drops the store's reference along with the notes on the object's pending emigrations and claims.
// The notes go in a block of their own so that the lock is free again before the reference is
// released.
bool DuplicatedObjectStore::Remove(DOHandle hDO)
{
    {
        ScopedCS lock(m_csEmigrations, "DuplicatedObjectStore::Remove");
        m_mEmigrations.erase(hDO);
        m_mRefusedClaims.erase(hDO);
        m_mFalseClaims.erase(hDO);
    }
    if (ReleaseReference(hDO)) return true;
    NK_CHECK(SystemError::GetLast()==SYSTEMERROR_GEN_ITEM_NOT_FOUND);
    return false;
}

// The duplicas are told first, since SendToDuplicas finds its stations through the object, which
// may be gone after Remove.
bool DuplicatedObjectStore::DeleteEverywhere(DuplicatedObject* pDO)
{
    const DOHandle hDO = pDO->_GetHandle();
    Message* pMsg = ObjDupProtocol::CreateDeleteMessage(hDO);
    pDO->SendToDuplicas(pMsg);
    delete pMsg;
    return Remove(hDO);
}

// Carries out the marks set by DuplicatedObject::Delete. Objects the filter turns down keep their
// mark and stay in the selection for a later pass.
void DuplicatedObjectStore::DeleteAllDOs(DOFilter* pFilter)
{
    for (DOHandle hDO : Handles(Selection(*this, PROPERTY_DELETION, DELETION_IMMEDIATE))) {
        ScopedDORef oRef(this, hDO);
        DuplicatedObject* pDO = oRef.GetDOPtr();
        if (!pDO || (pFilter && !pFilter->AcceptObject(pDO))) continue;
        // The selection is left first so that the object is deleted once.
        GetDOSBP().GetSelectionByProperty(PROPERTY_DELETION)->GetSelection(DELETION_IMMEDIATE)->Remove(hDO);
        // Let go first, so that this pass does not itself keep the object alive through the
        // deletion. The object is looked up again because it may have gone in between.
        oRef.Release();
        DuplicatedObject* pSame = Lookup(hDO);
        if (pSame) DeleteEverywhere(pSame);
    }
    // Deferred objects leave this station only, with no delete message: Leave marks an object this
    // way once another station has been asked to become its master.
    for (DOHandle hDO : Handles(Selection(*this, PROPERTY_DELETION, DELETION_DEFERRED))) {
        DuplicatedObject* pDO = Lookup(hDO);
        if (!pDO || (pFilter && !pFilter->AcceptObject(pDO))) continue;
        GetDOSBP().GetSelectionByProperty(PROPERTY_DELETION)->GetSelection(DELETION_DEFERRED)->Remove(hDO);
        Remove(hDO);
    }
}

// Has to come before Leave and the destructor, which both check the flag. It then waits for the
// protocol's dispatching to end.
void DuplicatedObjectStore::PrepareToLeave()
{
    m_bLeaving = true;
    m_poProtocol->WaitForDispatchEnd();
}

// Hands over or deletes the masters, then drops the duplicas. With three masters of which two
// agree to go and find a peer, those two are removed here only, while the third is deleted on its
// duplicas' stations as well. The first object that cannot be marked or removed ends the call with
// false.
bool DuplicatedObjectStore::Leave(DOFilter* pFilter)
{
    NK_CHECK(m_bLeaving);
    DeleteAllDOs();
    for (DOHandle hDO : Handles(Selection(*this, PROPERTY_ROLE, ROLE_DUPLICATION_MASTER))) {
        DuplicatedObject* pDO = Lookup(hDO);
        NK_CHECK(pDO!=NULL);
        if (!pDO || (pFilter && !pFilter->AcceptObject(pDO))) continue;
        // An object is offered to another station only while an application is running and not
        // terminating, and if its own hook agrees.
        const bool bLetGo = m_pApplication && m_pApplication->HasApplication() &&
                            m_pApplication->GetApplicationState() != APPLICATION_STATE_TERMINATING &&
                            pDO->InvokeApproveEmigration(0);
        if (bLetGo) {
            DOHandle hSelected = MIGRATE_TO_ANY_LOCATION;
            // Forced, since the hook has just been asked and should not be asked twice.
            if (pDO->Migrate(MIGRATE_TO_ANY_LOCATION, MIGRATION_FORCED, &hSelected)) {
                NK_CHECK(hSelected!=MIGRATE_TO_ANY_LOCATION);
                if (!pDO->Delete(false)) return false;
                continue;
            }
            // Finding no station to go to is the expected failure, and the object then falls
            // through to immediate deletion.
            NK_CHECK(SystemError::GetLast()==SYSTEMERROR_OBJDUP_CANNOT_EMIGRATE);
        }
        if (!pDO->Delete(true)) return false;
    }
    // Acts on the marks just set. The peers are flushed after it, so that the delete messages and
    // migration requests go out before the duplicas are dropped.
    DeleteAllDOs();
    ForEachPeer([](PeerDOS* pPeer) { pPeer->Flush(); });
    // Only the duplicas the filter accepts: the kit's own objects still carry
    // the station's departure after the application's have gone.
    for (DOHandle hDO : Handles(Selection(*this, PROPERTY_ROLE, ROLE_DUPLICA))) {
        if (pFilter && !pFilter->AcceptHandle(hDO)) continue;
        if (!Remove(hDO)) return false;
    }
    return true;
}

bool DuplicatedObjectStore::IsClusterReady() const
{
    return m_poAssociatedNode && m_poAssociatedNode->GetCluster()->IsReady();
}

// Gives null if the peer store cannot be set up or the station already has one; the new peer store
// is deleted in both cases. The count of 1 belongs to the table and none is added for the caller,
// who needs GetPeer to hold on to the result.
PeerDOS* DuplicatedObjectStore::AddPeer(PeerNode* pPeerNode)
{
    auto* pPeer = new PeerDOS;
    if (!pPeer->Init(pPeerNode)) {
        delete pPeer;
        return nullptr;
    }
    const DOHandle hStation = pPeer->GetStation();
    pPeer->GetRefCountObject().Increment();
    {
        ScopedCS lock(m_csPeers, "DuplicatedObjectStore::AddPeer");
        if (m_oPeers.Find(hStation) || !m_oPeers.Insert(hStation, pPeer)) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_DUPLICATED_KEY, 0);
            delete pPeer;
            return nullptr;
        }
    }
    // Once in the table a removal may delete it: only the handle is used.
    m_poProtocol->StationJoined(hStation);
    // Only the application master takes in the new station.
    if (m_pApplication && m_pApplication->HasApplication() && m_pApplication->IsApplicationMaster()) {
        const bool bTaken = m_pApplication->TakeInStation(hStation);
        NK_CHECK(bTaken);
    }
    return pPeer;
}

// Returns true only to the call that took the peer store out of the table, so a station's
// departure is handled once. bWait adds the waits for the disconnection and for the end of the
// stream.
bool DuplicatedObjectStore::RemovePeer(DOHandle hStation, bool bWait)
{
    // Referenced across the waits: a second removal of the station may run
    // meanwhile, and only the one that takes it out of the table goes on.
    PeerDOS* pPeer = GetPeer(hStation);
    if (!pPeer) return false;
    if (bWait) {
        pPeer->WaitDisconnection();
        // The end of the stream is dispatched before it is waited for, so that what the station
        // sent earlier is dealt with while its peer store is still in the table.
        m_poProtocol->DispatchEndOfStream(hStation);
        pPeer->WaitEOS();
    }
    // Out of the table before the station's object lets it go: that object
    // looks its peer store up again on its next send, and must not bind one
    // about to be deleted.
    bool bDetached;
    {
        ScopedCS lock(m_csPeers, "DuplicatedObjectStore::RemovePeer");
        // Compared with the peer store referenced above, so that a newer one under the same
        // station handle is left alone.
        bDetached = m_oPeers.Find(hStation) == pPeer && m_oPeers.Detach(hStation) == pPeer;
    }
    if (bDetached) {
        m_poProtocol->StationLeft(pPeer->GetUpdateAddress());
        ForgetStation(hStation);
        if (m_pApplication) m_pApplication->DisconnectStation(pPeer);
        // Calls that took a reference before it left the table end their
        // sends first, so that it is deleted here, on the kit's thread, and
        // not in the middle of a game frame; past the limit the last of them
        // deletes it.
        SpinTest oSpin(1, PEER_IN_USE_WAIT_MS);
        oSpin.SetModeGiveUp();
        // Two references are expected here: the table's, which Detach leaves to be dropped, and
        // the one taken by this call. A send in progress on another thread makes it 3, and the
        // loop waits for 2 or for the time limit.
        NK_SPIN_WHILE(oSpin, pPeer->GetRefCountObject().GetRefCount() > 2);
        ReleasePeer(pPeer);
    }
    ReleasePeer(pPeer);
    // A failed station's objects are recovered or followed by now: what its
    // successor sent about them may be read.
    if (bDetached) m_poProtocol->StationRemoved(hStation);
    return bDetached;
}

// Adds a reference that the caller has to give back through ReleasePeer. FindPeer is the lookup
// that takes none.
PeerDOS* DuplicatedObjectStore::GetPeer(DOHandle hStation) { return m_oPeers.AddReference(hStation); }

void DuplicatedObjectStore::ReleasePeer(PeerDOS* pPeer)
{
    if (pPeer && m_oPeers.DropReference(pPeer)) delete pPeer;
}

DOHandle DuplicatedObjectStore::FindStationByAddress(const InetAddress* pAddress)
{
    DOHandle hFound = INVALID_DOHANDLE;
    if (!pAddress) return hFound;
    // Read during the walk, which keeps each peer store while it stands on it.
    ForEachPeer([&](PeerDOS* pPeer) {
        if (hFound == INVALID_DOHANDLE && pPeer->GetUpdateAddress().GetKey() == pAddress->GetKey())
            hFound = pPeer->GetStation();
    });
    return hFound;
}

// May be called as often as wanted: it does nothing until more than one update period has passed
// since the last round. The time is static, hence shared by the whole process.
void DuplicatedObjectStore::UpdateQualityFactors()
{
    static std::atomic<int64_t> s_tLast{0};
    const int64_t tNow = LocalClock::Now().GetValue();
    int64_t tLast = s_tLast.load();
    if (tNow - tLast <= static_cast<int64_t>(QualityFactor::GetUpdatePeriod())) return;
    // Of several threads that read the same old time, one succeeds in replacing it and does the
    // round; the others return.
    if (!s_tLast.compare_exchange_strong(tLast, tNow)) return;
    ForEachPeer([](PeerDOS* pPeer) { pPeer->GetQualityFactor().Update(); });
}

// Registered by Start with the store as its context. It removes the peer with the waits, so the
// calling thread is held up until the station's stream has ended.
uint32_t DuplicatedObjectStore::NodeLeavingCallback(void* pNode, void* pContext)
{
    auto* pStore = static_cast<DuplicatedObjectStore*>(pContext);
    auto* pPeerNode = static_cast<PeerNode*>(pNode);
    if (pStore && pPeerNode) pStore->RemovePeer(StationHandle(pPeerNode->GetID()), true);
    return 0;
}

// A store has one observer at a time: a second registration is refused until UnregisterObserver
// has run. It is registered here first, then announced to the peers.
bool DuplicatedObjectStore::RegisterObserver(uint32_t ulObserver)
{
    uint32_t ulCurrent = 0;
    if (m_oObserver.GetObserver(&ulCurrent)) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0);
        return false;
    }
    m_oObserver.Register(ulObserver);
    Message* pMsg = ObjDupProtocol::CreateObserverMessage(GetLocalStationID(), ulObserver);
    m_poProtocol->SendToAllPeers(pMsg);
    delete pMsg;
    return true;
}

bool DuplicatedObjectStore::UnregisterObserver()
{
    uint32_t ulCurrent = 0;
    if (!m_oObserver.GetObserver(&ulCurrent)) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0);
        return false;
    }
    m_oObserver.Unregister();
    Message* pMsg = ObjDupProtocol::CreateObserverRemovalMessage(GetLocalStationID());
    m_poProtocol->SendToAllPeers(pMsg);
    delete pMsg;
    return true;
}

// The invalid handle given before the node has an ID is what makes IsADuplicationMaster accept an
// object with a master station as its own.
DOHandle DuplicatedObjectStore::GetLocalStationID() const
{
    // No station before the node has its ID.
    const uint32_t ulID = m_poAssociatedNode ? m_poAssociatedNode->GetID() : 0;
    return ulID ? StationHandle(ulID) : INVALID_DOHANDLE;
}

PeerDOS* DuplicatedObjectStore::FindPeer(DOHandle hStation) { return m_oPeers.Find(hStation); }

// Takes the first connected peer in the walk's order, without weighing load or distance.
// INVALID_DOHANDLE means there is none, which Migrate reports as an emigration that cannot be
// done.
DOHandle DuplicatedObjectStore::GetFirstPeerStationExcept(DOHandle hStation)
{
    DOHandle hFound = INVALID_DOHANDLE;
    ForEachPeer([&](PeerDOS* pPeer) {
        if (hFound == INVALID_DOHANDLE && pPeer->GetStation() != hStation && pPeer->HasConnection() &&
            pPeer->GetConnection()->IsConnected())
            hFound = pPeer->GetStation();
    });
    return hFound;
}

void DuplicatedObjectStore::SetAssociatedUserDOCtrlInterface(DOControl* pControl)
{
    // A control has to be cleared with null before another one is set; the core control below
    // follows the same rule.
    NK_CHECK(m_poAssociatedUserDOCtrlInterface==NULL || pControl==NULL);
    m_poAssociatedUserDOCtrlInterface = pControl;
}

void DuplicatedObjectStore::SetAssociatedCoreDOCtrlInterface(DOControl* pControl)
{
    NK_CHECK(m_poAssociatedCoreDOCtrlInterface==NULL || pControl==NULL);
    m_poAssociatedCoreDOCtrlInterface = pControl;
}

void DuplicatedObjectStore::CountUpdatesSent(uint32_t ulCount)
{
    m_ulUpdatesSent += ulCount;
    m_pUpdateCounter->Add(ulCount);
}

// Several targets may be pending for one object, each listed once. Migrate notes the target before
// sending, so that TakeEmigration can match even an immediate answer.
void DuplicatedObjectStore::EmigrationAsked(DOHandle hDO, DOHandle hStation)
{
    ScopedCS lock(m_csEmigrations, "DuplicatedObjectStore::EmigrationAsked");
    std::vector<DOHandle>& vTargets = m_mEmigrations[hDO];
    if (std::find(vTargets.begin(), vTargets.end(), hStation) == vTargets.end()) vTargets.push_back(hStation);
}

// Accepts an answer only from a station that was asked, and only once. With stations 3 and 5
// asked, an answer from 5 gives true and clears the whole entry, so a later one from 3 gives
// false.
bool DuplicatedObjectStore::TakeEmigration(DOHandle hDO, DOHandle hStation)
{
    ScopedCS lock(m_csEmigrations, "DuplicatedObjectStore::TakeEmigration");
    auto it = m_mEmigrations.find(hDO);
    if (it == m_mEmigrations.end() || std::find(it->second.begin(), it->second.end(), hStation) == it->second.end())
        return false;
    m_mEmigrations.erase(it);
    return true;
}

// Repeats are kept as separate entries, because TakeRefusedClaim uses up one for each call.
void DuplicatedObjectStore::NoteRefusedClaim(DOHandle hDO, DOHandle hStation, Time tNow)
{
    ScopedCS lock(m_csEmigrations, "DuplicatedObjectStore::NoteRefusedClaim");
    m_mRefusedClaims[hDO].push_back({hStation, tNow});
}

// Tells whether a recent refusal is noted for this station and uses it up: two notes allow two
// calls to give true.
bool DuplicatedObjectStore::TakeRefusedClaim(DOHandle hDO, DOHandle hStation, Time tNow)
{
    ScopedCS lock(m_csEmigrations, "DuplicatedObjectStore::TakeRefusedClaim");
    auto it = m_mRefusedClaims.find(hDO);
    if (it == m_mRefusedClaims.end()) return false;
    std::vector<RefusedClaim>& vClaims = it->second;
    // Old notes of all stations on this object are dropped first. One aged exactly
    // REFUSED_CLAIM_MS still counts.
    std::erase_if(vClaims, [&](const RefusedClaim& oClaim) {
        return tNow - oClaim.tNoted > static_cast<int64_t>(REFUSED_CLAIM_MS);
    });
    auto itClaim = std::find_if(vClaims.begin(), vClaims.end(),
                                [&](const RefusedClaim& oClaim) { return oClaim.hStation == hStation; });
    const bool bFound = itClaim != vClaims.end();
    if (bFound) vClaims.erase(itClaim);
    if (vClaims.empty()) m_mRefusedClaims.erase(it);
    return bFound;
}

void DuplicatedObjectStore::ForgetRefusedClaims(DOHandle hDO)
{
    ScopedCS lock(m_csEmigrations, "DuplicatedObjectStore::ForgetRefusedClaims");
    m_mRefusedClaims.erase(hDO);
}

// Called when a peer is removed. Only the refused claims are cleared; the notes on emigrations and
// false claims stay.
void DuplicatedObjectStore::ForgetStation(DOHandle hStation)
{
    ScopedCS lock(m_csEmigrations, "DuplicatedObjectStore::ForgetStation");
    for (auto it = m_mRefusedClaims.begin(); it != m_mRefusedClaims.end();) {
        std::erase_if(it->second, [&](const RefusedClaim& oClaim) { return oClaim.hStation == hStation; });
        it = it->second.empty() ? m_mRefusedClaims.erase(it) : std::next(it);
    }
}

// True only for IDs that can come from the ID generation: stations and well-known objects are left
// out, and both ends of the dynamic range belong to it.
bool DuplicatedObjectStore::HasGrantedID(DOHandle hDO)
{
    const uint32_t ulID = hDO.GetObjectID();
    return hDO.GetClassID() != STATION_CLASSID && !hDO.IsWellKnown() && ulID >= FIRST_DYNAMIC_OBJECTID &&
           ulID <= LAST_DYNAMIC_OBJECTID;
}

// Has three outcomes: given to a station, not given to anyone, or the default grant when nothing
// can be told. The last covers IDs outside the granted range, a node without a dispatcher and an
// undefined owner, so callers must not read it as NOT_GIVEN.
DuplicatedObjectStore::IDGrant DuplicatedObjectStore::FindGrant(DOHandle hDO)
{
    IDGrant oGrant;
    if (!HasGrantedID(hDO)) return oGrant;
    ClusterDispatcher* pDispatcher = m_poAssociatedNode ? m_poAssociatedNode->GetCluster()->GetDispatcher() : nullptr;
    if (!pDispatcher) return oGrant;
    const uint32_t ulNode = pDispatcher->GetIDAlgo().GrantedTo(ID_CATEGORY_OBJECT, hDO.GetObjectID());
    if (ulNode == IDGenerationAlgo::ID_NOT_GIVEN)
        oGrant.eKind = IDGrant::NOT_GIVEN;
    else if (ulNode != NODE_ID_UNDEFINED)
        oGrant = {IDGrant::GIVEN, StationHandle(ulNode)};
    return oGrant;
}

// True only the first time a station is noted for this object. The note starts as unannounced, and
// its time is not read until that changes.
bool DuplicatedObjectStore::NoteFalseClaim(DOHandle hDO, DOHandle hStation)
{
    ScopedCS lock(m_csEmigrations, "DuplicatedObjectStore::NoteFalseClaim");
    std::vector<FalseClaim>& vClaims = m_mFalseClaims[hDO];
    if (std::any_of(vClaims.begin(), vClaims.end(), [&](const FalseClaim& c) { return c.hStation == hStation; }))
        return false;
    vClaims.push_back({hStation, false, Time()});
    return true;
}

// Limits the answers to a station noted for a false claim to one per REFUSED_CLAIM_MS; a station
// without a note may be answered freely. Saying yes has a side effect: it marks the claim as
// announced and restarts the period, so AnnounceAgainstFalseClaims will skip it.
bool DuplicatedObjectStore::MayAnswerClaim(DOHandle hDO, DOHandle hStation, Time tNow)
{
    ScopedCS lock(m_csEmigrations, "DuplicatedObjectStore::MayAnswerClaim");
    auto it = m_mFalseClaims.find(hDO);
    if (it == m_mFalseClaims.end()) return true;
    for (FalseClaim& oClaim : it->second) {
        if (oClaim.hStation != hStation) continue;
        if (oClaim.bAnnounced && tNow - oClaim.tAnnounced < static_cast<int64_t>(REFUSED_CLAIM_MS)) return false;
        oClaim.bAnnounced = true;
        oClaim.tAnnounced = tNow;
    }
    return true;
}

bool DuplicatedObjectStore::AnnounceAgainstFalseClaims(DOHandle hDO)
{
    std::vector<DOHandle> vToTell;
    {
        ScopedCS lock(m_csEmigrations, "DuplicatedObjectStore::AnnounceAgainstFalseClaims");
        auto it = m_mFalseClaims.find(hDO);
        if (it == m_mFalseClaims.end()) return false;
        const Time tNow = LocalClock::Now();
        for (FalseClaim& oClaim : it->second)
            if (!std::exchange(oClaim.bAnnounced, true)) {
                oClaim.tAnnounced = tNow;
                vToTell.push_back(oClaim.hStation);
            }
    }
    const DOHandle hLocal = GetLocalStationID();
    for (DOHandle hClaimant : vToTell) {
        // Names the claimant as the old master and this station as the new one. It goes to all
        // peers, not just to the claimant.
        Message* pMsg = ObjDupProtocol::CreateMasterChangeMessage(hDO, hClaimant, hLocal);
        m_poProtocol->SendToAllPeers(pMsg);
        delete pMsg;
    }
    return !vToTell.empty();
}

// Clears the handle for an object about to be published here. A duplica that another station put
// there gives way only if the ID was granted to this station; an object mastered here stays, and
// the answer is false. bAnnounced tells whether a master change was sent to the peers during this
// call.
bool DuplicatedObjectStore::MakeWayForPublication(DOHandle hDO, bool& bAnnounced)
{
    bAnnounced = false;
    if (GetRefCount(hDO) != 0) {
        DOHandle hClaimant;
        {
            // The reference ends with this block, so that it does not keep the duplica alive past
            // the Remove below.
            ScopedDORef oRef(this, hDO);
            if (!oRef.GetDOPtr() || oRef->IsADuplicationMaster()) return false;
            hClaimant = oRef->GetMasterStation();
        }
        const IDGrant oGrant = FindGrant(hDO);
        if (oGrant.eKind != IDGrant::GIVEN || oGrant.hStation != GetLocalStationID()) return false;
        // The ID came to this station from the session's ID generation: the
        // station that claimed it before was never given it.
        m_poProtocol->CountRefusal(hDO, hClaimant);
        // What was noted of the object's ID outlives the duplica.
        std::vector<FalseClaim> vNoted;
        {
            // Remove erases the false claims of the handle, so they are copied out here and put
            // back after it.
            ScopedCS lock(m_csEmigrations, "DuplicatedObjectStore::MakeWayForPublication");
            if (auto it = m_mFalseClaims.find(hDO); it != m_mFalseClaims.end()) vNoted = it->second;
        }
        Remove(hDO);
        {
            ScopedCS lock(m_csEmigrations, "DuplicatedObjectStore::MakeWayForPublication");
            if (!vNoted.empty()) m_mFalseClaims[hDO] = std::move(vNoted);
        }
        // Has to follow the restoring above, which would overwrite a note made earlier.
        NoteFalseClaim(hDO, hClaimant);
        // A reference taken meanwhile by another thread lets go in a moment.
        SpinTest oSpin(1, PEER_IN_USE_WAIT_MS);
        oSpin.SetModeGiveUp();
        NK_SPIN_WHILE(oSpin, GetRefCount(hDO) != 0);
        // Still referenced after the wait, the old object stands in the way and the publication is
        // refused.
        if (GetRefCount(hDO) != 0) return false;
    }
    bAnnounced = AnnounceAgainstFalseClaims(hDO);
    return true;
}

void DuplicatedObjectStore::MigrationStarted()
{
    // Loaded once, so that the pointer tested is the pointer called even if the listener is
    // replaced meanwhile.
    if (MigrationListener* pListener = m_pMigrationListener.load()) pListener->OnMigrationStarted();
}

void DuplicatedObjectStore::MigrationCompleted()
{
    if (MigrationListener* pListener = m_pMigrationListener.load()) pListener->OnMigrationCompleted();
}

// Returns the number of requests made, not of migrations completed. With ulCount 2 and four user
// masters of which the first refuses, the second and third are asked, the fourth is left alone and
// the result is 2.
uint32_t DuplicatedObjectStore::AttemptingEmigrationOnDuplicationMasters(uint32_t ulCount, DOHandle hStation)
{
    NK_TRACE(0x1000, "AttemptingEmigrationOnDuplicationMasters(%d,%d,%x)", ulCount, hStation.GetObjectID(),
             static_cast<uint32_t>(hStation));
    uint32_t ulStarted = 0;
    for (DOHandle hDO : Handles(Selection(*this, PROPERTY_ROLE, ROLE_DUPLICATION_MASTER))) {
        if (ulStarted >= ulCount) break;
        if (!hDO.IsUser()) continue;
        ScopedDORef oRef(this, hDO);
        // The role is tested again because the handles were copied earlier and an object may have
        // changed master since.
        if (oRef.GetDOPtr() && oRef->IsADuplicationMaster() && oRef->Emigrate(hStation)) ++ulStarted;
    }
    return ulStarted;
}

void DuplicatedObjectStore::CheckLoad()
{
    const uint32_t ulMasters = Selection(*this, PROPERTY_ROLE, ROLE_DUPLICATION_MASTER).GetSize();
    const uint32_t ulAll = ulMasters + Selection(*this, PROPERTY_ROLE, ROLE_DUPLICA).GetSize();
    const uint32_t ulSize = GetSize();
    // An empty store has to return here, before its size is used as a divisor.
    if (ulSize == 0) return;
    const uint32_t ulShare = ulAll / ulSize;
    if (ulMasters > ulShare * 9 / 10) NK_TRACE(0x2000, "I do too much work (%d / %d)", ulMasters, ulAll);
}

}  // namespace netkit
