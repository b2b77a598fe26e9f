/*
 * Gives an application one object through which it creates, finds, joins, steers and leaves a
 * session. Init comes first: it keeps the object store, registers the user message algorithm with
 * the cluster's dispatcher, hooks up authentication and builds the Session that does the work of
 * creating and joining. Calls such as create, join, discover and the state transitions pass Ready
 * before they go on, and rejected parameters leave a code in SystemError. The application's states
 * are read and written through a reference to the well-known Application object in the store.
 * Terminate leaves the session and undoes what Init set up.
 */
#include "DC/ApplicationCtrlInterface.h"

#include <cstring>
#include <string>

#include "DC/Cluster.h"
#include "DC/ClusterDispatcher.h"
#include "DC/DCErrors.h"
#include "DC/Node.h"
#include "DC/PeerNode.h"
#include "DC/UserCommunications.h"
#include "Network/NetworkErrors.h"
#include "Network/NetworkSignature.h"
#include "ObjDup/DOCtrlInterface.h"
#include "ObjDup/DuplicatedObjectStore.h"
#include "ObjDup/ScopedDORef.h"
#include "ObjDup/ScopedPeerDOS.h"
#include "Session/Session.h"
#include "Session/SystemClasses.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {

// Records the code as the last error and returns false, so that a rejected call takes one return
// statement. DiscoverApplications, which returns a count, uses it for the recorded code alone.
bool Fail(uint32_t ulCode)
{
    SystemError::SetLast(0, 0, ulCode, 0);
    return false;
}

}  // namespace

ApplicationCtrlInterface::ApplicationCtrlInterface() = default;

ApplicationCtrlInterface::~ApplicationCtrlInterface() = default;

ApplicationCtrlInterface* ApplicationCtrlInterface::GetInstance()
{
    return static_cast<ApplicationCtrlInterface*>(ControlInterface::GetInstance(INSTANCE_APPLICATION_CTRL_INTERFACE));
}

// Compares the two data types and nothing else; sizes and contents play no part. Own type 7
// accepts a joiner of type 7 and refuses one of type 8.
bool ApplicationCtrlInterface::Authenticate(uint32_t ulOwnType, uint32_t, const void*, uint32_t ulJoinerType, uint32_t,
                                            const void*)
{
    NK_TRACE(0x1000, "Performing default authentication");
    return ulOwnType == ulJoinerType;
}

namespace {
// The node's record takes a word of context: the interface of the process.
bool AuthenticateThroughInterface(uint32_t, const UserDataBlock* pLocal, const UserDataBlock* pRemote)
{
    // Init registers this as a plain function, so it finds the interface through the process-wide
    // instance and not through the context word, which stays unnamed.
    ApplicationCtrlInterface* pInterface = ApplicationCtrlInterface::GetInstance();
    if (!pInterface) return true;
    return GuardedCall("ApplicationCtrlInterface", "Authenticate", false, [&] {
        return pInterface->Authenticate(pLocal->GetType(), pLocal->GetSize(), pLocal->GetData(), pRemote->GetType(),
                                        pRemote->GetSize(), pRemote->GetData());
    });
}
}  // namespace

// Returns false when the store, its node or the node's cluster is missing. By then m_pStore has
// been set, but no session exists, so Ready stays false.
bool ApplicationCtrlInterface::Init(DuplicatedObjectStore* pStore)
{
    m_pStore = pStore;
    Node* pNode = pStore ? pStore->GetNode() : nullptr;
    if (!pNode || !pNode->GetCluster()) return false;
    m_pUserCommunications = std::make_unique<UserCommunications>();
    m_pUserCommunications->SetApplicationCtrlInterface(this);
    pNode->GetCluster()->GetDispatcher()->RegisterAlgorithm(ALGO_USER_COMMUNICATIONS, m_pUserCommunications.get());
    pNode->GetAuthenticationInfo().SetAuthenticationCallback(0, &AuthenticateThroughInterface);
    // The Session constructor makes itself the store's application seam, so it is built last, once
    // everything before it has succeeded.
    m_pSession = std::make_unique<Session>(pStore, pNode);
    return true;
}

// The local station leaves first, while the store still holds its Station object and the
// Application it has to be removed from. Without a store or cluster the result is false and
// nothing further is undone.
bool ApplicationCtrlInterface::Terminate()
{
    if (m_pSession) m_pSession->LeaveByChoice();
    Cluster* pCluster = GetCluster();
    if (!m_pStore || !pCluster) return false;
    // The dispatcher was given a plain pointer, so it must forget the algorithm before the object
    // behind it is destroyed.
    pCluster->GetDispatcher()->UnregisterAlgorithm(ALGO_USER_COMMUNICATIONS);
    m_pUserCommunications.reset();
    SystemDOFilter oKit;
    // NetKitObject's destructor has already prepared the store by the time it calls this, after
    // its own Leave for the user objects. The test lets Terminate work in both cases without
    // preparing twice.
    if (!m_pStore->IsLeaving()) m_pStore->PrepareToLeave();
    m_pStore->Leave(&oKit);
    if (CoreDOCtrlInterface* pCore = CoreDOCtrlInterface::GetInstance()) pCore->DeleteAllDOs();
    // The session goes after Leave, since its destructor takes the application seam away from the
    // store.
    m_pSession.reset();
    return true;
}

// Leaves GEN_NOT_STARTED as the last error when there is no store, so callers that test the result
// need not set a code for that case.
DuplicatedObjectStore* ApplicationCtrlInterface::GetAssociatedDOS() const
{
    if (!m_pStore) SystemError::SetLast(0, 0, SYSTEMERROR_GEN_NOT_STARTED, 0);
    return m_pStore;
}

// Follows store, node and cluster and gives null at the first missing link. Unlike
// GetAssociatedDOS it records no error.
Cluster* ApplicationCtrlInterface::GetCluster() const
{
    return m_pStore && m_pStore->GetNode() ? m_pStore->GetNode()->GetCluster() : nullptr;
}

// Init builds m_pSession after it has found the store, the node and the cluster. That is why
// callers that passed this test use GetCluster() and GetNode() without a null test of their own.
bool ApplicationCtrlInterface::Ready() const { return IsValid() && GetAssociatedDOS() && m_pSession; }

bool ApplicationCtrlInterface::CreateApplication(uint16_t usPort)
{
    if (!Ready()) return false;
    return m_pSession->Create(usPort);
}

bool ApplicationCtrlInterface::CreateApplication(const char* szSessionName, uint16_t usPort)
{
    if (!Ready()) return false;
    // The name is set before the session is created, because Session::Create makes this same
    // signature answer probes. A null name leaves the signature's current one in place.
    if (NetworkSignature* pSignature = NetworkSignature::GetInstance(); pSignature && szSessionName)
        pSignature->SetGameName(szSessionName);
    return CreateApplication(usPort);
}

// Blocks the caller: Session::Join waits for the session's objects and returns once they have
// arrived or the wait has run out.
bool ApplicationCtrlInterface::JoinApplication(const char* szHost, uint16_t usPortNumber)
{
    if (!Ready()) return false;
    NK_CHECK(usPortNumber!=0);
    if (!szHost) return Fail(SYSTEMERROR_GEN_INVALID_PARAMETER);
    return m_pSession->Join(szHost, usPortNumber);
}

bool ApplicationCtrlInterface::JoinApplicationBySignature(NetworkSignature* pSignature)
{
    if (!Ready()) return false;
    if (!pSignature) return Fail(SYSTEMERROR_GEN_INVALID_PARAMETER);
    // The local signature takes on the name, version and extra information of the session to be
    // joined. The host's address and port are not copied but handed to JoinApplication, and a join
    // that fails leaves the copied values in place.
    if (NetworkSignature* pLocal = NetworkSignature::GetInstance()) {
        pLocal->SetGameName(pSignature->GetGameName());
        pLocal->SetGameVersion(pSignature->GetGameVersion());
        const uint8_t* pucExtra = nullptr;
        uint16_t usExtra = 0;
        pSignature->GetExtraInfo(pucExtra, usExtra);
        pLocal->SetExtraInfo(pucExtra, usExtra);
    }
    char szAddress[16];
    pSignature->GetHostAddressText(szAddress);
    return JoinApplication(szAddress, pSignature->GetHostPort());
}

bool ApplicationCtrlInterface::FindApplicationOnLAN(const char* szSessionName, NetworkSignature* pFound, uint16_t usPort)
{
    if (!Ready()) return false;
    if (GetCluster()->GetRole() != CLUSTER_ROLE_NONE) return Fail(SYSTEMERROR_DC_ALREADY_INITIALIZED);
    if (!szSessionName || !pFound) return Fail(SYSTEMERROR_GEN_INVALID_PARAMETER);
    // Both question and answer: it carries the wanted name into the discovery, and
    // SignatureNameFilter overwrites it as a whole with a match.
    NetworkSignature oWanted;
    oWanted.SetGameName(szSessionName);
    const uint32_t ulFound = DiscoverApplications(&oWanted, &SignatureNameFilter, true, usPort);
    // A nonzero port shows that the filter has copied a found signature over this one, which was
    // given a name but no port.
    if (oWanted.GetHostPort() != 0) {
        *pFound = oWanted;
        return true;
    }
    // Sessions answered, but none under the wanted name. With no answer at all the result is false
    // without a new code from here.
    if (ulFound != 0) return Fail(SYSTEMERROR_NET_SIGNATURE_NOT_FOUND);
    return false;
}

void ApplicationCtrlInterface::SignatureNameFilter(NetworkSignature* pWanted, NetworkSignature* pFound)
{
    // The copied signature has the same name, so later matches still pass the test: of two
    // sessions with one name, the later in the list is kept.
    if (pWanted && pFound && std::strcmp(pWanted->GetGameName(), pFound->GetGameName()) == 0) *pWanted = *pFound;
}

// Allowed only while the node has no role in a cluster. A return of 0 can mean a rejected call,
// which leaves a code, or a search that found nothing.
uint32_t ApplicationCtrlInterface::DiscoverApplications(NetworkSignature* pContext,
                                                        void (*pfCallback)(NetworkSignature*, NetworkSignature*),
                                                        bool bSameTitle, uint16_t usPort)
{
    if (!Ready()) return 0;
    if (GetCluster()->GetRole() != CLUSTER_ROLE_NONE) {
        Fail(SYSTEMERROR_DC_ALREADY_INITIALIZED);
        return 0;
    }
    if (!pfCallback) {
        Fail(SYSTEMERROR_GEN_INVALID_PARAMETER);
        return 0;
    }
    NetworkSignatureList oList;
    const uint32_t ulFound = SessionDiscovery(oList, bSameTitle, usPort);
    // The signatures in the list are owned here and deleted right after their callback. A callback
    // has to copy what it wants to keep, as SignatureNameFilter does.
    for (NetworkSignature* pSignature : oList) {
        pfCallback(pContext, pSignature);
        delete pSignature;
    }
    return ulFound;
}

NetworkSignature* ApplicationCtrlInterface::GetLocalSignature() { return NetworkSignature::GetInstance(); }

double ApplicationCtrlInterface::GetDistance(uint32_t ulStationID, uint32_t hDO)
{
    NK_CHECK(IsValid());
    NK_CHECK(m_pStore!=NULL);
    if (!IsValid() || !m_pStore) return UNKNOWN_DISTANCE;
    // Holds the peer store while the distance is read. A station without a peer store here gives
    // UNKNOWN_DISTANCE.
    ScopedPeerDOS oPeer(m_pStore, StationHandle(ulStationID));
    return oPeer.Get() ? oPeer->GetObserverDistance(DOHandle(hDO)) : UNKNOWN_DISTANCE;
}

uint32_t ApplicationCtrlInterface::GetNbStations() const
{
    Cluster* pCluster = IsValid() ? GetCluster() : nullptr;
    // The local station is counted on top of the peers: three peers give 4, no peers give 1, and a
    // missing cluster gives 0.
    return pCluster ? static_cast<uint32_t>(pCluster->GetPeerIDs().size()) + 1 : 0;
}

uint32_t ApplicationCtrlInterface::GetStationID() const
{
    if (!IsValid() || !GetAssociatedDOS()) return INVALID_STATION_ID;
    return m_pStore->GetNode()->GetID();
}

uint32_t ApplicationCtrlInterface::GetPrimaryStationID() const
{
    Cluster* pCluster = IsValid() ? GetCluster() : nullptr;
    return pCluster ? pCluster->GetPrimaryID() : INVALID_STATION_ID;
}

bool ApplicationCtrlInterface::IsPrimary() const
{
    Cluster* pCluster = IsValid() ? GetCluster() : nullptr;
    return pCluster && pCluster->GetRole() == CLUSTER_ROLE_PRIMARY;
}

// Goes through the peer IDs, the list to which GetNbStations adds one for the local station. An
// empty list still returns true; false means no cluster or no callback.
bool ApplicationCtrlInterface::ForEachStation(void* pContext, void (*pfCallback)(void*, uint32_t))
{
    Cluster* pCluster = IsValid() ? GetCluster() : nullptr;
    if (!pCluster || !pfCallback) return false;
    for (uint32_t ulID : pCluster->GetPeerIDs()) pfCallback(pContext, ulID);
    return true;
}

uint32_t ApplicationCtrlInterface::GetApplicationState() const
{
    if (!IsValid() || !GetAssociatedDOS()) return 0;
    // The reference keeps the Application object in place while it is read. A store that does not
    // hold the object gives 0.
    RefTemplate<Application> refApplication(m_pStore, Application::GetWKHandle());
    return refApplication.GetDOPtr() ? refApplication->GetApplicationState() : 0;
}

// Sets the state without looking at the present one, unlike the start, pause, resume and end
// calls. The value is cut to 8 bits, so 257 would arrive as 1.
void ApplicationCtrlInterface::SetApplicationState(uint32_t ulState)
{
    if (!m_pStore) return;
    RefTemplate<Application> refApplication(m_pStore, Application::GetWKHandle());
    if (refApplication.GetDOPtr()) refApplication->SetApplicationState(static_cast<uint8_t>(ulState));
}

uint32_t ApplicationCtrlInterface::GetUserDefinedState() const
{
    if (!IsValid() || !GetAssociatedDOS()) return 0;
    RefTemplate<Application> refApplication(m_pStore, Application::GetWKHandle());
    return refApplication.GetDOPtr() ? refApplication->GetUserDefinedState() : 0;
}

void ApplicationCtrlInterface::SetUserDefinedState(uint32_t ulState)
{
    if (!m_pStore) return;
    RefTemplate<Application> refApplication(m_pStore, Application::GetWKHandle());
    if (refApplication.GetDOPtr()) refApplication->SetUserDefinedState(ulState);
}

bool ApplicationCtrlInterface::StartApplication()
{
    // Transit takes three permitted starting states, so a call with a single one repeats it.
    return Ready() && Application::Transit(APPLICATION_NOT_STARTED, APPLICATION_NOT_STARTED, APPLICATION_NOT_STARTED,
                                           APPLICATION_RUNNING);
}

bool ApplicationCtrlInterface::PauseApplication()
{
    return Ready() && Application::Transit(APPLICATION_RUNNING, APPLICATION_RUNNING, APPLICATION_RUNNING, APPLICATION_PAUSED);
}

bool ApplicationCtrlInterface::ResumeApplication()
{
    return Ready() && Application::Transit(APPLICATION_PAUSED, APPLICATION_PAUSED, APPLICATION_PAUSED, APPLICATION_RUNNING);
}

bool ApplicationCtrlInterface::EndApplication()
{
    // Three different starting states here: an application can be ended before its start, while it
    // runs or while it is paused.
    return Ready() && Application::Transit(APPLICATION_NOT_STARTED, APPLICATION_RUNNING, APPLICATION_PAUSED, APPLICATION_ENDED);
}

// Has to come before creating or joining, as a node with a cluster role is refused. Size 0 is
// accepted with a null pointer; a size equal to MAX_AUTHENTICATION_DATA still passes, one byte
// more does not.
bool ApplicationCtrlInterface::SetAuthenticationData(uint32_t ulType, uint32_t ulSize, const void* pData)
{
    if (!Ready()) return false;
    if (GetCluster()->GetRole() != CLUSTER_ROLE_NONE) return Fail(SYSTEMERROR_DC_ALREADY_INITIALIZED);
    if (ulSize > MAX_AUTHENTICATION_DATA) return Fail(SYSTEMERROR_NET_BUFFER_TOO_LARGE);
    if (ulSize && !pData) return Fail(SYSTEMERROR_GEN_INVALID_PARAMETER);
    m_pStore->GetNode()->GetAuthenticationInfo().SetUserData(ulType, ulSize, pData);
    return true;
}

bool ApplicationCtrlInterface::DisableVersionCheck()
{
    if (!Ready()) return false;
    m_pStore->GetNode()->GetAuthenticationInfo().DisableVersionChecks();
    return true;
}

bool ApplicationCtrlInterface::SendUserMessage(uint32_t ulStationID, uint32_t ulSize, const void* pData)
{
    // m_pUserCommunications exists from Init to Terminate; outside that span a message is refused
    // with false.
    return IsValid() && m_pUserCommunications && m_pUserCommunications->SendTo(ulStationID, ulSize, pData);
}

bool ApplicationCtrlInterface::BroadcastUserMessage(uint32_t ulSize, const void* pData)
{
    return IsValid() && m_pUserCommunications && m_pUserCommunications->Broadcast(ulSize, pData);
}

}  // namespace netkit
