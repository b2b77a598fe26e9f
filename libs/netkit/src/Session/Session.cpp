/*
 * Carries out creating, joining and leaving a session on top of the store and the node. Create
 * publishes the well-known Application object, takes the primary role and then builds the root
 * station group and its own station. Join takes the secondary role and polls until the application
 * and then the master of its own Station object have arrived. AddNewStation is the other half of a
 * join: it makes that Station object for the newcomer and sends it over by emigration. The store
 * reaches this object through its application seam.
 */
#include "Session/Session.h"

#include "DC/Cluster.h"
#include "DC/DCErrors.h"
#include "DC/Node.h"
#include "Network/NetworkSignature.h"
#include "ObjDup/DOCtrlInterface.h"
#include "ObjDup/DOFactory.h"
#include "ObjDup/DOGroup.h"
#include "ObjDup/ObjDupErrors.h"
#include "ObjDup/ScopedDORef.h"
#include "Session/SystemClasses.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {

bool Fail(uint32_t ulCode)
{
    SystemError::SetLast(0, 0, ulCode, 0);
    return false;
}

DOControl* Core(DuplicatedObjectStore* pStore) { return pStore->GetCoreControl(); }

}  // namespace

Session::Session(DuplicatedObjectStore* pStore, Node* pNode)
    : m_pStore(pStore), m_pNode(pNode), m_oCreateApplication(1, "CreateApplication"), m_oJoinComplete(4, "JoinComplete")
{
    m_pStore->SetApplicationSeam(this);
}

Session::~Session()
{
    // Cleared only if the seam still points here, so that another object that has taken it over
    // since keeps it.
    if (m_pStore->GetApplicationSeam() == this) m_pStore->SetApplicationSeam(nullptr);
}

bool Session::OpenStore()
{
    if (m_pStore->OpenUpdateChannel()) return true;
    NK_TRACE(1, "The DuplicatedObjectStore cannot be started");
    return false;
}

bool Session::Create(uint16_t usPort)
{
    if (!OpenStore()) return false;
    if (NetworkSignature* pSignature = NetworkSignature::GetInstance()) pSignature->SetAnswersProbes(true);
    DOControl* pCore = Core(m_pStore);
    if (!pCore) return Fail(SYSTEMERROR_GEN_NOT_INITIALIZED);
    Application* pApplication = Application::FromDO(pCore->CreateWellKnownDO(Application::GetWKHandle()));
    if (!pApplication || !pCore->PublishDO(pApplication)) {
        SystemError::SignalLast(1);
        return false;
    }
    // The node takes the primary role after this test, so the well-known objects are all in place
    // before others can join through it.
    if (!WKHandle::AllCreated(m_pStore)) return Fail(SYSTEMERROR_OBJDUP_WK_NOT_INITIALIZED);
    if (!m_pNode->InitAsPrimary(usPort)) return false;

    NK_TRACE(0x10, "Completing the creation of the application");
    m_oCreateApplication.Increment();
    DOGroup* pGroup = DOGroup::FromDO(pCore->CreateDO(DOGROUP_CLASSID));
    if (!pGroup) return false;
    pGroup->GetMembers().SetKeepSorted(true);
    pApplication->SetRootStationGroup(pGroup->_GetHandle());
    if (!pCore->PublishDO(pGroup)) return false;
    // Reads the root group's handle from the Application object and checks it, so
    // SetRootStationGroup has to come first.
    pApplication->InitApplicationDuplicationSpace();
    const DOHandle hStation = CreateStation(m_pNode->GetID());
    if (hStation == INVALID_DOHANDLE) return false;
    Station::SetLocalStation(hStation);
    AddToRootGroup(hStation);
    return true;
}

DOHandle Session::CreateStation(uint32_t ulStationID)
{
    NK_TRACE(0x10, "Creating a new station for %d", ulStationID);
    DOControl* pCore = Core(m_pStore);
    Station* pStation = Station::FromDO(pCore->CreateDO(STATION_CLASSID));
    if (!pStation) return INVALID_DOHANDLE;
    // A station is named by the handle of its object, whose ID is the node's.
    pStation->SetObjectID(ulStationID);
    // The local station is the master for now, also when the object is made for a newcomer.
    // AddNewStation changes that afterwards by emigration.
    pStation->SetMasterStation(m_pStore->GetLocalStationID());
    pStation->SetStationID(ulStationID);
    if (!pCore->PublishDO(pStation)) {
        // An object that could not be published is deleted here and not left behind.
        DOFactory::DeleteDO(pStation);
        return INVALID_DOHANDLE;
    }
    NK_TRACE(0x10, "Created and published the new station for %d", ulStationID);
    return StationHandle(ulStationID);
}

// Does nothing when the Application object or its root group is not in this store; the caller is
// not told.
void Session::AddToRootGroup(DOHandle hStation)
{
    RefTemplate<Application> refApplication(m_pStore, Application::GetWKHandle());
    if (!refApplication.GetDOPtr()) return;
    RefTemplate<DOGroup> refGroup(m_pStore, refApplication->GetRootStationGroup());
    if (!refGroup.GetDOPtr()) return;
    refGroup->AddMember(hStation);
    // Keeps the highest size the group has reached: after growing to 3 and shrinking to 2 it stays
    // 3.
    m_ulMaxNbNodes = std::max(m_ulMaxNbNodes, refGroup->GetNbMembers());
    refGroup->UpdateAllDataSets();
    NK_TRACE(0x10, "Station %x now belongs to the application RootGroup", static_cast<uint32_t>(hStation));
}

// The newcomer's Station object is created here, entered in the root group and then sent to the
// station it stands for. True means that the emigration was started; the newcomer notices its end
// in LocalStationArrived.
bool Session::AddNewStation(uint32_t ulStationID)
{
    const DOHandle hStation = CreateStation(ulStationID);
    if (hStation == INVALID_DOHANDLE) return false;
    AddToRootGroup(hStation);
    NK_TRACE(0x10, "And let's now emigrate to myself!");
    RefTemplate<Station> refNewStation(m_pStore, hStation);
    NK_CHECK(refNewStation.GetDOPtr()!=NULL);
    if (!refNewStation.GetDOPtr() || !refNewStation->Emigrate(hStation)) return false;
    NK_TRACE(0x10, "Called attempt emigration towards %d", ulStationID);
    return true;
}

bool Session::ApplicationArrived() { return WKHandle::AllCreated(m_pStore); }

// A duplica of the own Station object is not enough: the join is complete when this node holds its
// master. On success the handle is also recorded as the local station, so this is more than a
// query.
bool Session::LocalStationArrived()
{
    const DOHandle hOwn = StationHandle(m_pNode->GetID());
    ScopedDORef oRef(m_pStore, hOwn);
    if (!oRef.GetDOPtr() || !oRef->IsADuplicationMaster()) return false;
    Station::SetLocalStation(hOwn);
    NK_TRACE(0x10, "Completed join");
    return true;
}

// Tests first and sleeps afterwards, so a condition already met costs no wait. The limit itself is
// included: a wait of 100 with steps of 10 would make 11 tests.
bool Session::WaitFor(bool (Session::*pfReady)())
{
    for (uint32_t ulWaited = 0; ulWaited <= JOIN_WAIT_MS; ulWaited += JOIN_STEP_MS) {
        if ((this->*pfReady)()) return true;
        Platform::Sleep(JOIN_STEP_MS);
    }
    return false;
}

bool Session::Join(const char* szHost, uint16_t usPort)
{
    if (!OpenStore()) return false;
    DOControl* pCore = Core(m_pStore);
    NK_CHECK(!pCore || !pCore->AtLeastOneWKCreated());
    // Well-known objects left over from an earlier session could make ApplicationArrived succeed
    // before anything had arrived, so the join is refused.
    if (WKHandle::AtLeastOneCreated()) return Fail(SYSTEMERROR_OBJDUP_INVALID_WK_CREATION);
    if (!m_pNode->InitAsSecondary(szHost, usPort)) return false;
    // The two waits follow each other, and each has the full JOIN_WAIT_MS. The station is not
    // looked for until the application is there.
    bool bJoined = WaitFor(&Session::ApplicationArrived);
    if (bJoined) {
        NK_TRACE(0x10, "Completing application join");
        bJoined = WaitFor(&Session::LocalStationArrived);
    }
    if (!bJoined) {
        NK_TRACE(1, "The session did not hand this station its objects in time");
        // The node has entered the cluster by now, so it has to leave again before the failure is
        // reported.
        m_pNode->GetCluster()->Leave();
        return Fail(SYSTEMERROR_DC_JOIN_FAILED);
    }
    return true;
}

// Does nothing when no local station is known, for instance before a session was created or
// joined. Station::Leave does the rest, with false marking a departure without a fault.
void Session::LeaveByChoice()
{
    RefTemplate<Station> refStation(m_pStore, Station::GetLocalStation());
    if (refStation.GetDOPtr()) refStation->Leave(false, refStation->GetStationID());
}

bool Session::HasApplication()
{
    ScopedDORef oRef(m_pStore, Application::GetWKHandle());
    return oRef.GetDOPtr() != nullptr;
}

// A store without an Application object counts as not started, the same reading that
// Application::Transit uses.
uint32_t Session::GetApplicationState()
{
    RefTemplate<Application> refApplication(m_pStore, Application::GetWKHandle());
    return refApplication.GetDOPtr() ? refApplication->GetApplicationState() : uint32_t{APPLICATION_NOT_STARTED};
}

bool Session::IsApplicationMaster()
{
    ScopedDORef oRef(m_pStore, Application::GetWKHandle());
    return oRef.GetDOPtr() && oRef->IsADuplicationMaster();
}

// STATION_ABSENT means that the store holds no such Station object, STATION_SKIPPED that it is the
// local one or has no peer store bound. STATION_SENT says that Send was called, not that the
// message went out.
int Session::SendToStation(DOHandle hStation, Message* pMsg)
{
    RefTemplate<Station> refStation(m_pStore, hStation);
    if (!refStation.GetDOPtr()) return STATION_ABSENT;
    Station* pStation = refStation.Get();
    if (pStation->IsLocal() || !pStation->IsConnected()) return STATION_SKIPPED;
    pStation->Send(pMsg, true);
    return STATION_SENT;
}

void Session::DisconnectStation(PeerDOS* pPeer) { Station::OnPeerStoreRemoved(pPeer); }

}  // namespace netkit
