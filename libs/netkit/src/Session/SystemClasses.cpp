/*
 * Implements the kit's own duplicated objects: Application with its two states, and Station, which
 * ties an object to the peer store that carries its messages. A new state is set locally and
 * published, and a refresh that is not the initial one calls the application interface. A
 * departure runs from Station::Leave to Application::RemoveStation, which changes the root group
 * here or passes the call on. The state copy and the local station's handle are kept process-wide,
 * so reading them takes no reference to an object.
 */
#include "Session/SystemClasses.h"

#include <atomic>
#include <optional>
#include <vector>

#include "DC/ApplicationCtrlInterface.h"
#include "DC/Cluster.h"
#include "DC/DCErrors.h"
#include "DC/Fault.h"
#include "DC/Node.h"
#include "DC/PeerNode.h"
#include "Network/Connection.h"
#include "ObjDup/DOFilter.h"
#include "ObjDup/DOGroup.h"
#include "ObjDup/DuplicatedObjectStore.h"
#include "ObjDup/DuplicationSpace.h"
#include "ObjDup/GenericSelectionIterator.h"
#include "ObjDup/Operation.h"
#include "ObjDup/ScopedDORef.h"
#include "Utility/Platform.h"
#include "Utility/ReadWriteLock.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {

// Mirrors the application state for readers such as ReadStateCopy that hold no reference to the
// Application object. It is atomic because they take no lock either.
std::atomic<uint8_t> s_ucStateCopy{APPLICATION_NOT_STARTED};
// The handle of this process's own Station object, with 0 for none.
std::atomic<uint32_t> s_hLocalStation{0};
WKHandle s_wkApplication;

uint32_t ReadStateCopy(void*)
{
    const uint8_t ucState = s_ucStateCopy.load();
    NK_TRACE(16, "In GetApplicationState for context %d - value %d", 0, ucState);
    return ucState;
}

void CallStateUpdate(bool bSystem)
{
    ApplicationCtrlInterface* pInterface = ApplicationCtrlInterface::GetInstance();
    if (!pInterface) return;
    if (bSystem)
        GuardedCall("ApplicationCtrlInterface", "SystemStateUpdate", [&] { pInterface->SystemStateUpdate(); });
    else
        GuardedCall("ApplicationCtrlInterface", "UserStateUpdate", [&] { pInterface->UserStateUpdate(); });
}

Cluster* LocalCluster()
{
    DuplicatedObjectStore* pStore = DuplicatedObjectStore::GetInstance();
    Node* pNode = pStore ? pStore->GetNode() : nullptr;
    return pNode ? pNode->GetCluster() : nullptr;
}

}  // namespace

void ApplicationState::Set(uint8_t ucValue)
{
    ucState = ucValue;
    // A local change reaches the copy at once; one from elsewhere gets there through
    // DataSetRefreshed.
    s_ucStateCopy = ucValue;
}

void ApplicationState::OperationBegin(Operation* pOperation)
{
    NK_CHECK(pOperation->GetType()==OPERATION_REFRESH);
    // An initial refresh fills in the state without counting as an update. The flag carries this
    // to DataSetRefreshed, which has no operation to look at.
    m_bFromUpdate = pOperation->GetType() == OPERATION_REFRESH && !static_cast<Refresh*>(pOperation)->IsInitial();
}

void ApplicationState::DataSetRefreshed()
{
    // The copy is renewed before the callback, so that an application asking for the state from
    // inside it gets the new value. An initial refresh renews it too, but without a callback.
    s_ucStateCopy = ucState;
    if (m_bFromUpdate) CallStateUpdate(true);
}

void UserDefinedState::OperationBegin(Operation* pOperation)
{
    NK_CHECK(pOperation->GetType()==OPERATION_REFRESH);
    m_bFromUpdate = pOperation->GetType() == OPERATION_REFRESH && !static_cast<Refresh*>(pOperation)->IsInitial();
}

void UserDefinedState::DataSetRefreshed()
{
    NK_CHECK(ApplicationCtrlInterface::GetInstance()!=NULL);
    if (m_bFromUpdate) CallStateUpdate(false);
}

// Station

Station::~Station()
{
    uint32_t hSelf = _GetHandle();
    // Clears the local handle only if it still names this object, so the end of another station's
    // object leaves it alone. The exchange writes the current value into hSelf on a mismatch,
    // which is why that is a variable of its own.
    s_hLocalStation.compare_exchange_strong(hSelf, 0);
}

DOHandle Station::GetLocalStation() { return DOHandle(s_hLocalStation.load()); }

void Station::SetLocalStation(DOHandle hStation) { s_hLocalStation = hStation; }

bool Station::IsLocal() const
{
    // Both conditions are needed. Station 2's object, just created on station 1, has its master
    // there, but its master station is 1 and not 2, so it is not local to station 1.
    return GetMasterStation() == StationHandle(GetStationID()) && IsADuplicationMaster();
}

// The caller must hold m_cs. The peer store is looked up on first use and then kept; a failed
// lookup is not remembered, so a peer store that turns up later is found by the next call.
bool Station::ConnectLocked()
{
    NK_CHECK(IsAPeer());
    if (m_pPeerDOS) return true;
    NK_CHECK(!m_bConnected);
    DuplicatedObjectStore* pStore = DuplicatedObjectStore::GetInstance();
    PeerDOS* pPeer = pStore ? pStore->FindPeer(StationHandle(GetStationID())) : nullptr;
    if (!pPeer) return false;
    m_pPeerDOS = pPeer;
    m_bConnected = true;
    return true;
}

bool Station::Connect()
{
    ScopedCS lock(m_cs, "Station::Connect");
    return ConnectLocked();
}

// More than a query: it tries to bind the peer store if that has not happened yet. A leaving
// station counts as not connected and is not bound again.
bool Station::IsConnected()
{
    ScopedCS lock(m_cs, "Station::IsConnected");
    if (m_bLeaving) return false;
    if (!m_bConnected) ConnectLocked();
    return m_bConnected;
}

void Station::Disconnect()
{
    ScopedCS lock(m_cs, "Station::Disconnect");
    m_pPeerDOS = nullptr;
    m_bConnected = false;
}

bool Station::Send(Message* pMsg, bool bReliable)
{
    // Held until the message is handed over, so that Disconnect and OnPeerStoreRemoved cannot
    // clear m_pPeerDOS while it is in use.
    ScopedCS lock(m_cs, "Station::Send");
    if (m_bLeaving || !ConnectLocked()) return false;
    PeerNode* pNode = m_pPeerDOS->GetPeerNode();
    if (pNode && pNode->HasCommunicationProblem()) return false;
    if (!m_pPeerDOS->HasConnection() || !m_pPeerDOS->GetConnection()->IsConnected()) return false;
    if (m_pPeerDOS->GetConnection()->Send(pMsg, bReliable)) return true;
    // Reached when a connection that reported itself connected fails to send, and this alone is
    // signalled as a communication fault. The earlier refusals just return false.
    SystemError::SignalLast(0x80);
    if (Cluster* pCluster = LocalCluster()) Fault::Signal(pCluster, GetStationID(), FAULT_COMMUNICATION_PROBLEM);
    return false;
}

// The record is part of the peer store, so the pointer lasts no longer than that store does. Null
// means that no peer store could be bound.
PeerObserver* Station::GetPeerObserverRecord()
{
    ScopedCS lock(m_cs, "Station::GetPeerObserverRecord");
    if (!m_bConnected) ConnectLocked();
    return m_pPeerDOS ? &m_pPeerDOS->GetObserver() : nullptr;
}

void Station::Leave(bool bOnFault, uint32_t ulStationID)
{
    // Raised before Disconnect, so that a later Send or IsConnected does not bind the peer store
    // again.
    m_bLeaving = true;
    const DOHandle hSelf = _GetHandle();
    NK_TRACE(0x10, "Station %x is leaving the application (%s)", static_cast<uint32_t>(hSelf),
             bOnFault ? "on a fault" : "by choice");
    Disconnect();
    {
        // The inner block lets go of the Application object before the station deletes itself.
        RefTemplate<Application> refApplication(DuplicatedObjectStore::GetInstance(), Application::GetWKHandle());
        NK_CHECK(refApplication.GetDOPtr()!=NULL);
        if (refApplication.GetDOPtr()) refApplication->RemoveStation(hSelf, ulStationID);
    }
    // The station that holds the master deletes the object; a duplica leaves that to the master.
    if (IsADuplicationMaster()) Delete(true);
}

void Station::OnPeerStoreRemoved(PeerDOS* pPeer)
{
    DuplicatedObjectStore* pStore = DuplicatedObjectStore::GetInstance();
    if (!pStore || !pPeer) return;
    // The handles first, the walk over: the reference let go below may be a
    // leaving station's last, and its object's removal waits until no walk
    // stands on its key.
    std::vector<DOHandle> vStations;
    {
        ClassFilter oStations(STATION_CLASSID);
        GenericSelectionIterator it(*pStore, &oStations);
        for (it.GotoStart(); !it.EndReached(); it.Advance()) vStations.push_back(it.GetCurrent());
    }
    for (const DOHandle hStation : vStations) {
        RefTemplate<Station> refStation(pStore, hStation);
        // The station may have gone between the walk and this lookup.
        if (!refStation.GetDOPtr()) continue;
        Station* pStation = refStation.Get();
        // Every station object, each under its lock: one in the middle of a
        // send may have bound the peer store just before it left the table.
        ScopedCS lock(pStation->m_cs, "Station::OnPeerStoreRemoved");
        if (pStation->m_pPeerDOS == pPeer) {
            pStation->m_pPeerDOS = nullptr;
            pStation->m_bConnected = false;
        }
    }
}

// Agrees in every case; the one effect is the count of faults, kept when there is a store.
bool Station::ApproveFaultRecovery()
{
    if (DuplicatedObjectStore* pStore = DuplicatedObjectStore::GetInstance())
        pStore->GetProtocol()->GetFaultsCounter().Increment();
    return true;
}

// The ID is saved at the beginning because the recovery can give the object another master station
// before OperationEnd needs it.
void Station::OperationBegin(Operation* pOperation)
{
    // The failed station's ID rides in the operation until its end.
    if (pOperation->GetType() == OPERATION_FAULT_RECOVERY)
        static_cast<DOOperation*>(pOperation)->SetHandle(DOHandle(GetMasterStation().GetObjectID()));
}

void Station::OperationEnd(Operation* pOperation)
{
    if (pOperation->GetType() != OPERATION_FAULT_RECOVERY) return;
    // The operation's handle holds the bare station ID that OperationBegin put there, and Leave
    // expects just that as its second argument.
    Leave(true, static_cast<DOOperation*>(pOperation)->GetHandle());
    NK_CHECK(IsLeaving());
}

// Application

Application::Application()
{
    // The hook reads the process-wide copy and gets no pointer to this object, so it does not
    // depend on how long the object lives.
    if (Cluster* pCluster = LocalCluster()) pCluster->SetApplicationStateHook(&ReadStateCopy, nullptr);
}

WKHandle& Application::GetWKHandle() { return s_wkApplication; }

uint8_t Application::GetStateCopy() { return s_ucStateCopy.load(); }

void Application::ResetStateCopy() { s_ucStateCopy = APPLICATION_NOT_STARTED; }

bool Application::SetApplicationState(uint8_t ucState)
{
    m_dsApplicationState.Set(ucState);
    const bool bPublished = UpdateDataSet(&m_dsApplicationState);
    NK_CHECK(bPublished);
    // Holds the caller for 100 ms, whether or not the publishing succeeded.
    Platform::Sleep(100);
    return bPublished;
}

bool Application::SetUserDefinedState(uint32_t ulState)
{
    m_dsUserDefinedState.Set(ulState);
    return UpdateDataSet(&m_dsUserDefinedState);
}

bool Application::Transit(uint8_t ucFrom1, uint8_t ucFrom2, uint8_t ucFrom3, uint8_t ucTo)
{
    RefTemplate<Application> refApplication(DuplicatedObjectStore::GetInstance(), GetWKHandle());
    // Without an Application object the state reads as not started. StartApplication would then
    // pass the first test, so the object itself is tested again below; PauseApplication already
    // fails at the state. Both end with the same code.
    const uint8_t ucState = refApplication.GetDOPtr() ? refApplication->GetApplicationState() : uint8_t{APPLICATION_NOT_STARTED};
    if (ucState != ucFrom1 && ucState != ucFrom2 && ucState != ucFrom3) {
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_INVALID_STATE_TRANSITION, 0);
        return false;
    }
    if (!refApplication.GetDOPtr()) {
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_INVALID_STATE_TRANSITION, 0);
        return false;
    }
    return refApplication->SetApplicationState(ucTo);
}

void Application::RemoveStation(DOHandle hStation, uint32_t ulStationID)
{
    // Like every change of a duplication set, a removal waits for a
    // duplication-set update and keeps one from starting meanwhile.
    ScopedReadLock oReader(DuplicationSetUpdate::GetClassLock());
    DuplicatedObjectStore* pStore = DuplicatedObjectStore::GetInstance();
    // A duplica passes the removal on, unless the departing station is the one that holds the
    // master. If station 1 is the master and station 2 leaves, station 3 sends the call; if
    // station 1 itself leaves, station 3 changes its own copy of the group.
    if (IsADuplica() && StationHandle(ulStationID) != GetMasterStation()) {
        RefTemplate<Station> refStation(pStore, hStation);
        // Optional, as there is no lock to take when the station object is gone. Declared after
        // the reference, it is released first, while the object is still held.
        std::optional<ScopedCS> oStationLock;
        if (refStation.GetDOPtr()) oStationLock.emplace(refStation->m_cs, "Application::RemoveStation");
        SendRemoveStation(hStation, ulStationID);
        return;
    }
    RefTemplate<DOGroup> refGroup(pStore, GetRootStationGroup());
    if (!refGroup.GetDOPtr()) return;
    refGroup->GetMembers().Remove(hStation);
    if (IsADuplicationMaster()) {
        const bool bPublished = refGroup->UpdateAllDataSets();
        NK_CHECK(bPublished);
    } else {
        // A duplica does not publish the shortened list. It marks the update as pending instead.
        refGroup->SetPendingUpdate(true);
    }
}

bool Application::SendRemoveStation(DOHandle hStation, uint32_t ulStationID)
{
    return CallRemote<&Application::RemoveStation>(hStation, ulStationID);
}

void Application::InitDO()
{
    NK_TRACE(0x10, "The application initializes (DOHandle=%x, role=%s)", static_cast<uint32_t>(_GetHandle()),
             IsADuplica() ? "Duplica" : "DuplicationMaster");
    // On the master the root group does not exist until Session::Create has made it, so Create
    // makes this call itself at that point.
    if (IsADuplica()) InitApplicationDuplicationSpace();
}

void Application::InitApplicationDuplicationSpace()
{
    NK_CHECK(m_dsApplicationInfo.GetRootStationGroup()!=INVALID_DOHANDLE);
    DuplicationSpaceTable* pTable = DuplicationSpaceTable::GetInstance();
    // The cast gives null when space 0 is missing or of another type, and the station group is
    // then not set.
    auto* pSpace = pTable ? dynamic_cast<GroupDuplicationSpace*>(pTable->GetDuplicationSpace(0)) : nullptr;
    if (pSpace) pSpace->SetStationGroup(GetRootStationGroup());
    NK_TRACE(0x10, "The application duplication space %x has been initialized", static_cast<uint32_t>(GetRootStationGroup()));
}

void RegisterSystemClasses()
{
    (new RootDOClass(ROOT_CLASSID))->Register();
    Application::RegisterClass();
    DOGroup::RegisterBaseClass();
    Station::RegisterClass();
    DOGroup::RegisterGroupClass();
    // The first facade of a process calls this, and that can happen more than once in its life, so
    // a handle that is already initialized is left alone.
    if (!s_wkApplication.IsInitialized()) s_wkApplication.Init(APPLICATION_CLASSID);
}

}  // namespace netkit
