#include "ObjDup/ObjDupProtocol.h"

#include "DC/Cluster.h"
#include "DC/Fault.h"
#include "DC/Node.h"
#include "DC/PeerNode.h"
#include "Network/Channel.h"
#include "Network/Message.h"
#include "ObjDup/DOClass.h"
#include "ObjDup/DOClassesTable.h"
#include "ObjDup/DOControl.h"
#include "ObjDup/DOFactory.h"
#include "ObjDup/DOIterator.h"
#include "ObjDup/DuplicatedObjectStore.h"
#include "ObjDup/ObjDupErrors.h"
#include "ObjDup/Operation.h"
#include "ObjDup/PeerDOS.h"
#include "ObjDup/ScopedDORef.h"
#include "ObjDup/ScopedPeerDOS.h"
#include "Utility/LocalClock.h"
#include "Utility/PerfCounter.h"
#include "Utility/Platform.h"
#include "Utility/SpinTest.h"
#include "Utility/TaskScheduler.h"
#include "Utility/Trace.h"
#include "Utility/UtilitySubsystem.h"

namespace netkit {

namespace {

// How often the waits' time limits are checked.
constexpr uint32_t EXPIRY_PERIOD_MS = 1000;

// Counts a dispatch for as long as it runs.
class DispatchScope {
public:
    DispatchScope(std::atomic<uint32_t>& avCount, CriticalSection& cs) : m_avCount(avCount), m_cs(cs)
    {
        ScopedCS lock(m_cs, "ObjDupProtocol::Dispatch");
        ++m_avCount;
    }
    ~DispatchScope()
    {
        ScopedCS lock(m_cs, "ObjDupProtocol::Dispatch");
        --m_avCount;
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    std::atomic<uint32_t>& m_avCount;
    CriticalSection& m_cs;
};

// Set by a handler that would have the message wait; off while messages
// past their time are read as they stand.
thread_local bool tAwait = false;
thread_local bool tNoWait = false;

bool ReadHandle(Message& oMsg, DOHandle& hValue) { return hValue.Read(oMsg); }

// Station handles name Station objects.
bool ReadStation(Message& oMsg, DOHandle& hStation)
{
    return hStation.Read(oMsg) && hStation.GetClassID() == STATION_CLASSID && hStation.GetObjectID() != 0;
}

}  // namespace

ObjDupProtocol::ObjDupProtocol(DuplicatedObjectStore* pStore)
    : m_oActionMsgReceived(0x10000, "ActionMsgReceived"),
      m_oDiscoveryMsgReceived(0x20, "DiscoveryMsgReceived"),
      m_oMigration(0x10, "Migration"),
      m_pStore(pStore)
{
}

ObjDupProtocol::~ObjDupProtocol()
{
    NK_CHECK(m_avDispatchInProgress.load()==0);
    StopExpiry();
}

void ObjDupProtocol::StopExpiry()
{
    ScopedCS lock(m_csExpiry, "ObjDupProtocol::StopExpiry");
    // No task starts after this one.
    m_bExpiryTried = true;
    if (!m_pExpiryTask) return;
    // Once cancelled the task is not running: the scheduler's thread both
    // runs and cancels it. A scheduler already gone took its tasks with it.
    try {
        if (UtilitySubsystem::GetTaskScheduler() == m_pScheduler) m_pScheduler->Cancel(m_pExpiryTask);
    } catch (const SystemError&) {
    }
    m_pExpiryTask = nullptr;
}

bool ObjDupProtocol::Ignore(const char* szWhat, uint32_t ulError)
{
    NK_TRACE(0x20, "ObjDupProtocol ignored a message: %s", szWhat);
    SystemError::SetLast(0, 0, ulError, 0);
    ++m_ulIgnored;
    return false;
}

bool ObjDupProtocol::Refuse(const char* szWhat, uint32_t ulError)
{
    NK_TRACE(1, "ObjDupProtocol refused a message: %s", szWhat);
    SystemError::SetLast(0, 0, ulError, 0);
    ++m_ulRefused;
    return false;
}

void ObjDupProtocol::CountRefusal(DOHandle hDO, DOHandle hClaimant)
{
    m_oClaimsPublished.CountDetailed("Object <%d,%d> was given to this station; station %d had claimed it",
                                     hDO.GetClassID(), hDO.GetObjectID(), hClaimant.GetObjectID());
    NoteRefusedClaim();
}

void ObjDupProtocol::NoteRefusedClaim()
{
    ++m_ulRefused;
    // The expiry task writes what was counted after a trace's last line,
    // though no other claim comes. Claims are never refused on the
    // scheduler's thread, which StopExpiry waits for.
    StartExpiry();
}

bool ObjDupProtocol::RefuseClaim()
{
    SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0);
    NoteRefusedClaim();
    return false;
}

bool ObjDupProtocol::RefuseOutsider(CountedTrace& oTrace, uint32_t ulEvents)
{
    oTrace.Count(ulEvents);
    SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0);
    m_ulRefused += ulEvents;
    return false;
}

DOHandle ObjDupProtocol::SenderOf(const Message& oMsg)
{
    return m_pStore->FindStationByAddress(oMsg.GetSourceAddress());
}

bool ObjDupProtocol::WaitUntilReady()
{
    if (m_pStore->IsLeaving()) return false;
    // The cluster becomes ready once the join has ended; until then the
    // channel's thread waits here, a step at a time.
    while (!m_pStore->IsClusterReady()) {
        if (m_pStore->IsLeaving()) return false;
        Platform::Sleep(10);
    }
    return true;
}

bool ObjDupProtocol::ReceiveMessage(Message* pMessage)
{
    if (!pMessage || !WaitUntilReady()) return true;
    DispatchScope oScope(m_avDispatchInProgress, m_cs);
    Receive(*pMessage);
    return true;
}

bool ObjDupProtocol::BeginDeferredDispatch()
{
    if (!WaitUntilReady()) return false;
    ScopedCS lock(m_cs, "ObjDupProtocol::BeginDeferredDispatch");
    ++m_avDispatchInProgress;
    return true;
}

void ObjDupProtocol::EndDeferredDispatch(Message* pMessage, DeferredHandler pfHandler)
{
    try {
        if (pMessage && pfHandler) pfHandler(this, pMessage);
    } catch (...) {
        NK_TRACE(1, "ObjDupProtocol: a deferred handler raised an exception");
    }
    {
        ScopedCS lock(m_cs, "ObjDupProtocol::EndDeferredDispatch");
        NK_CHECK(m_avDispatchInProgress.load()>0);
        if (m_avDispatchInProgress.load() > 0) --m_avDispatchInProgress;
    }
    delete pMessage;
}

void ObjDupProtocol::DispatchHandler(ObjDupProtocol* pProtocol, Message* pMessage)
{
    if (pProtocol && pMessage) pProtocol->Receive(*pMessage);
}

void ObjDupProtocol::Receive(Message& oMsg)
{
    const InetAddress* pSource = oMsg.GetSourceAddress();
    if (pSource && (m_oHeld.HoldsFrom(*pSource) || SenderOf(oMsg) == INVALID_DOHANDLE)) {
        if (m_oHeld.Hold(oMsg, LocalClock::Now()))
            StartExpiry();
        else
            RefuseOutsider(m_oHoldFull);
    } else {
        DispatchOrAwait(oMsg);
    }
    ReleaseHeld();
    ReleaseAwaiting(false);
}

void ObjDupProtocol::ReleaseHeld()
{
    if (m_oHeld.GetCount() == 0) return;
    DropExpired();
    const auto isMember = [this](const InetAddress& oSource) {
        return m_pStore->FindStationByAddress(&oSource) != INVALID_DOHANDLE;
    };
    for (const std::unique_ptr<Message>& pMsg : m_oHeld.TakeKnown(isMember)) DispatchOrAwait(*pMsg);
}

void ObjDupProtocol::DropExpired()
{
    if (const uint32_t ulDropped = m_oHeld.DropExpired(LocalClock::Now())) RefuseOutsider(m_oNeverJoined, ulDropped);
}

void ObjDupProtocol::StartExpiry()
{
    ScopedCS lock(m_csExpiry, "ObjDupProtocol::StartExpiry");
    if (m_bExpiryTried) return;
    m_bExpiryTried = true;
    try {
        m_pScheduler = UtilitySubsystem::GetTaskScheduler();
        m_pExpiryTask = m_pScheduler->ScheduleRepeating(&ObjDupProtocol::ExpiryTask, this, EXPIRY_PERIOD_MS,
                                                        Task::UNLIMITED_RUNS, nullptr);
    } catch (const SystemError&) {
        // A store without the kit's subsystems checks them on its next receipt.
        NK_TRACE(0x20, "ObjDupProtocol: no scheduler for the waiting messages' time limits");
    }
}

uint32_t ObjDupProtocol::ExpiryTask(void*, void* pContext)
{
    static_cast<ObjDupProtocol*>(pContext)->Expire();
    return 0;
}

void ObjDupProtocol::Expire()
{
    DropExpired();
    for (CountedTrace* pTrace : {&m_oOutsiders, &m_oHoldFull, &m_oNeverJoined, &m_oClaimsOfOurs, &m_oClaimsNeverGiven,
                                 &m_oClaimsOfOthers, &m_oClaimsHeld, &m_oClaimsAnswered, &m_oClaimsPublished})
        pTrace->WriteIfDue();
    // Read where their senders' later messages are read, in order: on the
    // receiving thread, which checks the wait's age after each dispatch.
    // Without an update channel the next receipt does.
    if (!m_oAwaiting.HasExpired(LocalClock::Now()) || !m_pStore->GetUpdateChannel()) return;
    if (m_bExpiryWakeUp.exchange(true)) return;
    DispatchLocally(OBJDUP_MSG_AWAIT_EXPIRED, m_pStore->GetLocalStationID());
}

void ObjDupProtocol::StationJoined(DOHandle hStation)
{
    // Always sent: a message may be on its way into the hold right now.
    DispatchLocally(OBJDUP_MSG_STATION_JOINED, hStation);
}

void ObjDupProtocol::StationLeft(const InetAddress& oUpdateAddress)
{
    if (const uint32_t ulDropped = m_oHeld.DropFrom(oUpdateAddress))
        NK_TRACE(0x20, "ObjDupProtocol dropped %d held messages of a station that left", ulDropped);
}

void ObjDupProtocol::DispatchOrAwait(Message& oMsg)
{
    // A sender's messages are read in the order it sent them.
    const InetAddress* pSource = oMsg.GetSourceAddress();
    if (pSource && m_oAwaiting.HoldsFrom(*pSource)) {
        Await(oMsg);
        return;
    }
    tAwait = false;
    Dispatch(oMsg);
    if (tAwait) Await(oMsg);
    tAwait = false;
}

void ObjDupProtocol::Await(const Message& oMsg)
{
    if (m_oAwaiting.Hold(oMsg, LocalClock::Now()))
        StartExpiry();
    else
        Refuse("message awaiting a failure, with the wait full", SYSTEMERROR_GEN_INVALID_OPERATION);
}

void ObjDupProtocol::ReleaseAwaiting(bool bAll)
{
    if (m_oAwaiting.GetCount() == 0) return;
    // Once the oldest waited past its time, all are read as they stand.
    std::vector<HeldMessages::Held> vTaken =
        bAll ? m_oAwaiting.TakeAll() : m_oAwaiting.TakeAllIfExpired(LocalClock::Now());
    if (vTaken.empty()) return;
    tNoWait = !bAll;
    NK_TRACE(0x20, "ObjDupProtocol reads again %d messages that awaited a failure", static_cast<int>(vTaken.size()));
    for (HeldMessages::Held& oHeld : vTaken) {
        Message& oMsg = *oHeld.pMsg;
        // Those still waiting keep their turn, and their senders' later ones
        // wait behind them.
        bool bWaits = m_oAwaiting.HoldsFrom(*oMsg.GetSourceAddress());
        if (!bWaits) {
            tAwait = false;
            Dispatch(oMsg);
            bWaits = tAwait;
            tAwait = false;
        }
        if (bWaits) m_oAwaiting.HoldAgain(std::move(oHeld));
    }
    tNoWait = false;
}

void ObjDupProtocol::StationRemoved(DOHandle hStation)
{
    if (m_oAwaiting.GetCount() == 0) return;
    DispatchLocally(OBJDUP_MSG_STATION_REMOVED, hStation);
}

bool ObjDupProtocol::RefuseOrAwait(DuplicatedObject* pDO, DOHandle hSender, const char* szWhat)
{
    const DOHandle hMaster = pDO->GetMasterStation();
    if (tNoWait || hSender == INVALID_DOHANDLE || hMaster == hSender || hMaster == m_pStore->GetLocalStationID())
        return Refuse(szWhat, SYSTEMERROR_GEN_INVALID_OPERATION);
    // Still in the store, but its node has a fault or cannot be reached: its
    // failure is being decided or processed.
    bool bFailing = false;
    {
        ScopedPeerDOS oPeer(m_pStore, hMaster);
        PeerNode* pNode = oPeer.Get() ? oPeer->GetPeerNode() : nullptr;
        bFailing = pNode && (pNode->HasFault() || pNode->HasCommunicationProblem());
    }
    if (!bFailing) return Refuse(szWhat, SYSTEMERROR_GEN_INVALID_OPERATION);
    NK_TRACE(0x20, "ObjDupProtocol: a message awaits the failure of station %d: %s",
             static_cast<int>(hMaster.GetObjectID()), szWhat);
    tAwait = true;
    return false;
}

void ObjDupProtocol::Dispatch(Message& oMsg)
{
    try {
        uint32_t ulType = 0;
        if (!oMsg.ExtractData(&ulType, sizeof ulType)) {
            Refuse("no type", SYSTEMERROR_GEN_INVALID_PARAMETER);
            return;
        }
        // Locally dispatched messages have no source; those of peers are
        // known by the address their update channel sends from.
        const bool bLocal = oMsg.GetSourceAddress() == nullptr;
        const DOHandle hSender = bLocal ? m_pStore->GetLocalStationID() : SenderOf(oMsg);
        // The update channel accepts a connection from anyone: only members
        // of the session are heard.
        if (!bLocal && hSender == INVALID_DOHANDLE) {
            RefuseOutsider(m_oOutsiders);
            return;
        }
        switch (ulType) {
        case OBJDUP_MSG_UPDATE: HandleUpdate(oMsg, hSender); break;
        case OBJDUP_MSG_DISCOVERY: HandleDiscovery(oMsg, hSender); break;
        case OBJDUP_MSG_DELETE: HandleDelete(oMsg, hSender); break;
        case OBJDUP_MSG_CALL: HandleCall(oMsg, hSender); break;
        case OBJDUP_MSG_IMMIGRATION_REQUEST: HandleImmigration(oMsg, hSender); break;
        case OBJDUP_MSG_MASTER_CHANGE: HandleMasterChange(oMsg, hSender); break;
        case OBJDUP_MSG_OBSERVER_REGISTRATION: HandleObserver(oMsg, hSender); break;
        case OBJDUP_MSG_OBSERVER_REMOVAL: HandleObserverRemoval(oMsg, hSender); break;
        case OBJDUP_MSG_STATION_REMOVED:
            // Only a wake-up: the awaiting messages are read after it.
            if (!bLocal) {
                Refuse("station removal from a peer", SYSTEMERROR_GEN_INVALID_PARAMETER);
                break;
            }
            ReleaseAwaiting(true);
            break;
        case OBJDUP_MSG_AWAIT_EXPIRED:
            // Only a wake-up: the wait's age is checked after each dispatch.
            if (!bLocal) {
                Refuse("wait expiry from a peer", SYSTEMERROR_GEN_INVALID_PARAMETER);
                break;
            }
            m_bExpiryWakeUp = false;
            break;
        case OBJDUP_MSG_STATION_JOINED:
            // Only a wake-up: the held messages are read after each dispatch.
            if (!bLocal) Refuse("station joined from a peer", SYSTEMERROR_GEN_INVALID_PARAMETER);
            break;
        case OBJDUP_MSG_END_OF_STREAM:
            // Only ever dispatched by the store itself.
            if (!bLocal) {
                Refuse("end of stream from a peer", SYSTEMERROR_GEN_INVALID_PARAMETER);
                break;
            }
            HandleEndOfStream(oMsg, hSender);
            break;
        default:
            NK_CHECK(false);
            Refuse("unknown message type", SYSTEMERROR_GEN_INVALID_PARAMETER);
            break;
        }
    } catch (const SystemError&) {
        NK_TRACE(1, "ObjDupProtocol: a handler raised a kit error");
    } catch (...) {
        NK_TRACE(1, "ObjDupProtocol: a handler raised an exception");
    }
}

bool ObjDupProtocol::HandleUpdate(Message& oMsg, DOHandle hSender)
{
    DOHandle hDO;
    if (!ReadHandle(oMsg, hDO)) return Refuse("short update", SYSTEMERROR_GEN_INVALID_PARAMETER);
    ScopedDORef oRef(m_pStore, hDO);
    DuplicatedObject* pDO = oRef.GetDOPtr();
    if (!pDO) return Ignore("update of an unknown object", SYSTEMERROR_OBJDUP_DO_NOT_FOUND);
    const DOHandle hLocal = m_pStore->GetLocalStationID();
    if (pDO->GetMasterStation() == hLocal && static_cast<uint32_t>(hLocal) > 0xFFFF)
        pDO->Migrate(DOHandle(0xFFFF), MIGRATION_REASON_CONFLICT, nullptr);
    if (pDO->IsADuplicationMaster()) return Refuse("update of a local master", SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_MASTER);
    // Only the master's data sets are authoritative.
    if (hSender == INVALID_DOHANDLE || hSender != pDO->GetMasterStation())
        return RefuseOrAwait(pDO, hSender, "update not from the master");
    if (!pDO->ApplyUpdateMessage(&oMsg)) return Refuse("malformed update", SYSTEMERROR_GEN_INVALID_PARAMETER);
    return true;
}

bool ObjDupProtocol::HandleDiscovery(Message& oMsg, DOHandle hSender)
{
    DOHandle hDO, hMaster;
    if (!ReadHandle(oMsg, hDO) || !ReadStation(oMsg, hMaster))
        return Refuse("short discovery", SYSTEMERROR_GEN_INVALID_PARAMETER);
    NK_TRACE(0x20, "ObjDupProtocol received a discovery message about <%d,%d>, from %d", hDO.GetClassID(),
             hDO.GetObjectID(), static_cast<uint32_t>(hMaster));
    if (hDO.GetObjectID() == 0) return Refuse("discovery without object ID", SYSTEMERROR_GEN_INVALID_PARAMETER);
    if (hMaster == m_pStore->GetLocalStationID())
        return Refuse("discovery of an object mastered here", SYSTEMERROR_GEN_INVALID_PARAMETER);
    // A station tells others of the objects it masters, and of no others.
    if (hMaster != hSender) return Refuse("discovery not from the master", SYSTEMERROR_GEN_INVALID_OPERATION);
    if (!MayClaim(hDO, hSender)) return false;
    if (m_pStore->GetRefCount(hDO) != 0 || m_pStore->Lookup(hDO)) {
        if (!MakeWayForPrimary(hDO, hSender)) return false;
    }
    // A class this station has not registered cannot be built.
    if (!DOClassesTable::GetInstance()->GetClass(hDO.GetClassID()))
        return Refuse("discovery of an unregistered class", SYSTEMERROR_OBJDUP_INVALID_PARAMETER);
    DuplicatedObject* pDO = DOFactory::CreateDuplica(hDO, m_pStore, hMaster);
    if (!pDO) return Refuse("duplica not created", SYSTEMERROR_OBJDUP_INVALID_PARAMETER);
    const char* szRefusal = nullptr;
    {
        AddToStore oOperation(hDO, false);
        oOperation.Begin(pDO);
        if (!pDO->UnpackDiscoveryDataSets(&oMsg) || oMsg.GetRemaining() != 0)
            szRefusal = "malformed discovery";
        else if (!m_pStore->AddToStore(pDO))
            szRefusal = "discovered object not stored";
    }
    if (szRefusal) {
        const uint32_t ulError = SystemError::GetLast();
        // Stored despite a failed role: the store owns it now.
        if (m_pStore->Lookup(hDO) == pDO)
            m_pStore->Remove(hDO);
        else
            DOFactory::DeleteDO(pDO);
        return Refuse(szRefusal, ulError ? ulError : SYSTEMERROR_GEN_INVALID_PARAMETER);
    }
    m_oDiscoveryMsgReceived.Increment();
    ScopedDORef oRef(m_pStore, hDO);
    if (oRef.GetDOPtr()) {
        // The user interface hands the kit's own objects to the core one.
        DOControl* pControl = m_pStore->GetUserControl() ? m_pStore->GetUserControl() : m_pStore->GetCoreControl();
        if (pControl) pControl->DiscoveryEvent(oRef.GetDOPtr());
    }
    return true;
}

bool ObjDupProtocol::MayClaim(DOHandle hDO, DOHandle hSender)
{
    // The stations' objects take their IDs from the session's ID generation:
    // a station masters only those whose IDs it was given, as far as this
    // station knows (its own IDs; on the primary, every ID it gave out).
    const DuplicatedObjectStore::IDGrant oGrant = m_pStore->FindGrant(hDO);
    const DOHandle hLocal = m_pStore->GetLocalStationID();
    if (oGrant.eKind == DuplicatedObjectStore::IDGrant::GIVEN && oGrant.hStation == hLocal) {
        m_oClaimsOfOurs.CountDetailed("Station %d claims object <%d,%d>, whose ID was given to this station",
                                      hSender.GetObjectID(), hDO.GetClassID(), hDO.GetObjectID());
        m_pStore->NoteFalseClaim(hDO, hSender);
        // Those that believed it are told now where the object is published,
        // else when it is.
        ScopedDORef oRef(m_pStore, hDO);
        if (oRef.GetDOPtr() && oRef->IsADuplicationMaster() && m_pStore->AnnounceAgainstFalseClaims(hDO))
            oRef->UpdateAllDataSets();
        return RefuseClaim();
    }
    if (oGrant.eKind == DuplicatedObjectStore::IDGrant::NOT_GIVEN) {
        m_oClaimsNeverGiven.CountDetailed("Station %d claims object <%d,%d>, whose ID was never given",
                                          hSender.GetObjectID(), hDO.GetClassID(), hDO.GetObjectID());
        return RefuseClaim();
    }
    if (oGrant.eKind == DuplicatedObjectStore::IDGrant::GIVEN && oGrant.hStation != hSender) {
        m_oClaimsOfOthers.CountDetailed("Station %d claims object <%d,%d>, whose ID was given to station %d",
                                        hSender.GetObjectID(), hDO.GetClassID(), hDO.GetObjectID(),
                                        oGrant.hStation.GetObjectID());
        return RefuseClaim();
    }
    return true;
}

bool ObjDupProtocol::MakeWayForPrimary(DOHandle hDO, DOHandle hSender)
{
    DOHandle hHeldMaster;
    bool bMaster = false;
    {
        ScopedDORef oRef(m_pStore, hDO);
        if (oRef.GetDOPtr()) {
            hHeldMaster = oRef->GetMasterStation();
            bMaster = oRef->IsADuplicationMaster();
        }
    }
    // Its master telling it again, as to a station that joins meanwhile. A
    // station object, or a well-known one, has a master of each station's
    // own making until the session settles it.
    if (hHeldMaster == hSender || !DuplicatedObjectStore::HasGrantedID(hDO)) return false;
    Node* pNode = m_pStore->GetNode();
    const DOHandle hPrimary = pNode ? StationHandle(pNode->GetCluster()->GetPrimaryID()) : INVALID_DOHANDLE;
    if (bMaster || hSender != hPrimary || hHeldMaster == INVALID_DOHANDLE) {
        m_oClaimsHeld.CountDetailed("Station %d claims object <%d,%d>, which is held here as station %d's",
                                    hSender.GetObjectID(), hDO.GetClassID(), hDO.GetObjectID(),
                                    hHeldMaster.GetObjectID());
        return RefuseClaim();
    }
    // The primary gives the IDs out: its claim stands over another's.
    NK_TRACE(1, "The primary %d claims object <%d,%d>, which was held here as station %d's: the primary's stands",
             hSender.GetObjectID(), hDO.GetClassID(), hDO.GetObjectID(), hHeldMaster.GetObjectID());
    ++m_ulRefused;
    m_pStore->Remove(hDO);
    if (m_pStore->GetRefCount(hDO) == 0 && !m_pStore->Lookup(hDO)) return true;
    return Refuse("discovery of an object still in use as another station's", SYSTEMERROR_OBJDUP_ALREADY_PUBLISHED);
}

bool ObjDupProtocol::MayDirect(DuplicatedObject* pDO, DOHandle hSender)
{
    if (hSender == INVALID_DOHANDLE) return false;
    if (hSender == pDO->GetMasterStation()) return true;
    Node* pNode = m_pStore->GetNode();
    Cluster* pCluster = pNode ? pNode->GetCluster() : nullptr;
    return pCluster && hSender == StationHandle(pCluster->GetPrimaryID());
}

bool ObjDupProtocol::HandleDelete(Message& oMsg, DOHandle hSender)
{
    DOHandle hDO;
    if (!ReadHandle(oMsg, hDO) || oMsg.GetRemaining() != 0) return Refuse("malformed delete", SYSTEMERROR_GEN_INVALID_PARAMETER);
    NK_TRACE(0x20, "Received a message requesting to delete DO <%d,%d>", hDO.GetClassID(), hDO.GetObjectID());
    {
        ScopedDORef oRef(m_pStore, hDO);
        if (!oRef.GetDOPtr()) return Ignore("delete of an unknown object", SYSTEMERROR_GEN_ITEM_NOT_FOUND);
        if (oRef->IsADuplicationMaster()) return Refuse("delete of a local master", SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_MASTER);
        if (!MayDirect(oRef.GetDOPtr(), hSender)) return RefuseOrAwait(oRef.GetDOPtr(), hSender, "delete not from the master");
    }
    return m_pStore->Remove(hDO);
}

bool ObjDupProtocol::HandleCall(Message& oMsg, DOHandle hSender)
{
    m_oActionMsgReceived.Increment();
    DOHandle hDO;
    uint32_t ulMethodID = 0;
    if (!ReadHandle(oMsg, hDO) || !oMsg.ExtractData(&ulMethodID, sizeof ulMethodID))
        return Refuse("short call", SYSTEMERROR_GEN_INVALID_PARAMETER);
    ScopedDORef oRef(m_pStore, hDO);
    if (!oRef.GetDOPtr()) return Ignore("call to an unknown object", SYSTEMERROR_OBJDUP_DO_NOT_FOUND);
    // A duplica runs only calls to the duplicas, which only their master makes.
    if (!oRef->IsADuplicationMaster() && hSender != oRef->GetMasterStation())
        return RefuseOrAwait(oRef.GetDOPtr(), hSender, "call to a duplica not from its master");
    DOClass* pClass = oRef->GetDOClass();
    SystemError::ClearLast();
    if (!pClass || !pClass->DispatchCall(oRef.GetDOPtr(), ulMethodID, &oMsg)) {
        const uint32_t ulError = SystemError::GetLast();
        return Refuse("call not dispatched", ulError ? ulError : SYSTEMERROR_GEN_INVALID_PARAMETER);
    }
    return true;
}

bool ObjDupProtocol::HandleImmigration(Message& oMsg, DOHandle hSender)
{
    if (m_pStore->IsLeaving()) return true;
    m_oMigration.Increment();
    DOHandle hDO, hRequester;
    if (!ReadHandle(oMsg, hDO) || !ReadStation(oMsg, hRequester) || oMsg.GetRemaining() != 0)
        return Refuse("malformed immigration request", SYSTEMERROR_GEN_INVALID_PARAMETER);
    ScopedDORef oRef(m_pStore, hDO);
    DuplicatedObject* pDO = oRef.GetDOPtr();
    if (!pDO) return Ignore("immigration of an unknown object", SYSTEMERROR_OBJDUP_DO_NOT_FOUND);
    if (hRequester != hSender) return Refuse("immigration not from the master", SYSTEMERROR_GEN_INVALID_OPERATION);
    if (!MayDirect(pDO, hSender)) return RefuseOrAwait(pDO, hSender, "immigration not from the master");
    NK_TRACE(0x1000, "Processing an immigration request <%d,%d>", hDO.GetClassID(), hDO.GetObjectID());
    const DOHandle hLocal = m_pStore->GetLocalStationID();
    if (!pDO->ChangeMasterStation(hRequester, hLocal)) return false;
    m_pStore->ForgetRefusedClaims(hDO);
    Message* pChange = CreateMasterChangeMessage(hDO, hRequester, hLocal);
    SendToAllPeers(pChange);
    delete pChange;
    return true;
}

bool ObjDupProtocol::HandleMasterChange(Message& oMsg, DOHandle hSender)
{
    DOHandle hDO, hOld, hNew;
    if (!ReadHandle(oMsg, hDO) || !ReadStation(oMsg, hOld) || !ReadStation(oMsg, hNew) || oMsg.GetRemaining() != 0)
        return Refuse("malformed master change", SYSTEMERROR_GEN_INVALID_PARAMETER);
    ScopedDORef oRef(m_pStore, hDO);
    DuplicatedObject* pDO = oRef.GetDOPtr();
    if (!pDO) return Ignore("master change of an unknown object", SYSTEMERROR_OBJDUP_DO_NOT_FOUND);
    // A master that refused a claim to its object announces itself again, as
    // a new master does. Where it still is the master, the claim itself may
    // be on its way: it is refused when it comes (the claimant's messages
    // come in order, so the first of its claims to come is that one).
    const DOHandle hMaster = pDO->GetMasterStation();
    if (hSender == hNew && hNew == hMaster) {
        m_pStore->NoteRefusedClaim(hDO, hOld, LocalClock::Now());
        return true;
    }
    if (hSender == hNew && m_pStore->TakeRefusedClaim(hDO, hNew, LocalClock::Now()))
        return Refuse("master change its master refused", SYSTEMERROR_GEN_INVALID_OPERATION);
    // The new master announces the change; the object's master was the old
    // one, or the primary recovered it meanwhile.
    const bool bFromNewMaster = hSender == hNew && (hOld == hMaster || MayDirect(pDO, hSender));
    if (hSender != hNew || hOld == hNew) return Refuse("master change not from the new master", SYSTEMERROR_GEN_INVALID_OPERATION);
    if (!bFromNewMaster) return RefuseOrAwait(pDO, hSender, "master change not from the new master");
    const DOHandle hLocal = m_pStore->GetLocalStationID();
    if (hOld == hLocal && !m_pStore->TakeEmigration(hDO, hNew)) {
        // Never asked for: this station stays the master and tells every
        // peer so, in the form a new master announces itself, so that
        // those that believed the claim follow it back; but not each time a
        // station that claimed the object's ID too answers so itself.
        if (!m_pStore->MayAnswerClaim(hDO, hNew, LocalClock::Now())) {
            m_oClaimsAnswered.CountDetailed("Object <%d,%d> is mastered here and by station %d, which claims its ID too",
                                            hDO.GetClassID(), hDO.GetObjectID(), hNew.GetObjectID());
            return RefuseClaim();
        }
        Message* pClaim = CreateMasterChangeMessage(hDO, hNew, hLocal);
        SendToAllPeers(pClaim);
        delete pClaim;
        return Refuse("master change this station did not ask for", SYSTEMERROR_GEN_INVALID_OPERATION);
    }
    if (!pDO->ChangeMasterStation(hOld, hNew)) return false;
    m_pStore->ForgetRefusedClaims(hDO);
    return true;
}

bool ObjDupProtocol::HandleObserver(Message& oMsg, DOHandle hSender)
{
    DOHandle hStation;
    uint32_t ulObserver = 0;
    if (!ReadStation(oMsg, hStation) || !oMsg.ExtractData(&ulObserver, sizeof ulObserver) || oMsg.GetRemaining() != 0)
        return Refuse("malformed observer registration", SYSTEMERROR_GEN_INVALID_PARAMETER);
    ScopedPeerDOS oPeer(m_pStore, hStation);
    if (!oPeer.Get() || hStation != hSender) return Refuse("observer of an unknown station", SYSTEMERROR_GEN_ITEM_NOT_FOUND);
    uint32_t ulPrevious = 0;
    if (oPeer->GetObserver().GetObserver().GetObserver(&ulPrevious))
        return Refuse("observer registered twice", SYSTEMERROR_GEN_INVALID_OPERATION);
    oPeer->GetObserver().GetObserver().Register(ulObserver);
    return true;
}

bool ObjDupProtocol::HandleObserverRemoval(Message& oMsg, DOHandle hSender)
{
    DOHandle hStation;
    if (!ReadStation(oMsg, hStation) || oMsg.GetRemaining() != 0)
        return Refuse("malformed observer removal", SYSTEMERROR_GEN_INVALID_PARAMETER);
    ScopedPeerDOS oPeer(m_pStore, hStation);
    if (!oPeer.Get() || hStation != hSender) return Refuse("observer removal of an unknown station", SYSTEMERROR_GEN_ITEM_NOT_FOUND);
    oPeer->GetObserver().GetObserver().Unregister();
    return true;
}

bool ObjDupProtocol::HandleEndOfStream(Message& oMsg, DOHandle)
{
    DOHandle hStation;
    if (!ReadStation(oMsg, hStation)) return Refuse("malformed end of stream", SYSTEMERROR_GEN_INVALID_PARAMETER);
    ScopedPeerDOS oPeer(m_pStore, hStation);
    NK_CHECK(oPeer.Get()!=NULL);
    if (!oPeer.Get()) return false;
    if (!oPeer->IsAtEOS()) oPeer->SetEOS();
    return true;
}

Message* ObjDupProtocol::CreateDeleteMessage(DOHandle hDO) { return CreateMessage(OBJDUP_MSG_DELETE, hDO); }

Message* ObjDupProtocol::CreateMasterChangeMessage(DOHandle hDO, DOHandle hOldMaster, DOHandle hNewMaster)
{
    Message* pMsg = CreateMessage(OBJDUP_MSG_MASTER_CHANGE, hDO);
    hOldMaster.Write(*pMsg);
    hNewMaster.Write(*pMsg);
    return pMsg;
}

Message* ObjDupProtocol::CreateObserverMessage(DOHandle hStation, uint32_t ulObserver)
{
    Message* pMsg = CreateMessage(OBJDUP_MSG_OBSERVER_REGISTRATION, hStation);
    *pMsg << ulObserver;
    return pMsg;
}

Message* ObjDupProtocol::CreateObserverRemovalMessage(DOHandle hStation)
{
    return CreateMessage(OBJDUP_MSG_OBSERVER_REMOVAL, hStation);
}

Message* ObjDupProtocol::CreateEndOfStreamMessage(DOHandle hStation)
{
    return CreateMessage(OBJDUP_MSG_END_OF_STREAM, hStation);
}

bool ObjDupProtocol::SendToStation(Message* pMsg, PeerDOS* pPeer)
{
    if (!pMsg || !pPeer) return false;
    PeerNode* pNode = pPeer->GetPeerNode();
    if (pNode && pNode->HasCommunicationProblem()) return false;
    if (!pPeer->HasConnection() || !pPeer->GetConnection()->IsConnected()) return false;
    return pPeer->Send(pMsg, true);
}

uint32_t ObjDupProtocol::SendToAllPeers(Message* pMsg, PerfCounterSample* pTally)
{
    uint32_t ulCount = 0;
    m_pStore->ForEachPeer([&](PeerDOS* pPeer) {
        SendToStation(pMsg, pPeer);
        if (pTally) pTally->CountFirst();
        ++ulCount;
    });
    return ulCount;
}

void ObjDupProtocol::SendToStations(Message* pMsg, DOIterator& oStations, PerfCounterSample* pTally)
{
    NK_CHECK(pTally!=NULL);
    if (pTally) pTally->Reset();
    const DOHandle hLocal = m_pStore->GetLocalStationID();
    DOSApplicationSeam* pSession = m_pStore->GetApplicationSeam();
    for (oStations.GotoStart(); !oStations.EndReached(); oStations.Advance(false)) {
        const DOHandle hStation = oStations.GetCurrent();
        if (hStation == hLocal) continue;
        if (pTally && !pTally->Accept()) {
            pTally->CountSecond();
            continue;
        }
        // In a session stations are reached through their objects; a bare
        // store reaches its peers directly.
        int iSent;
        if (pSession) {
            iSent = pSession->SendToStation(hStation, pMsg);
        } else {
            ScopedPeerDOS oPeer(m_pStore, hStation);
            iSent = oPeer.Get() ? (SendToStation(pMsg, oPeer.Get()), DOSApplicationSeam::STATION_SENT)
                                : DOSApplicationSeam::STATION_ABSENT;
        }
        if (iSent == DOSApplicationSeam::STATION_ABSENT)
            NK_TRACE(0x10, "Station %x has been deleted - or is not there.", static_cast<uint32_t>(hStation));
        if (!pTally) continue;
        if (iSent == DOSApplicationSeam::STATION_SENT)
            pTally->CountFirst();
        else
            pTally->CountSecond();
    }
    if (pTally) pTally->Finish();
}

void ObjDupProtocol::DispatchEndOfStream(DOHandle hStation) { DispatchLocally(OBJDUP_MSG_END_OF_STREAM, hStation); }

void ObjDupProtocol::DispatchLocally(uint32_t ulType, DOHandle hFirst)
{
    std::unique_ptr<Message> pMsg(CreateMessage(ulType, hFirst));
    Channel* pChannel = m_pStore->GetUpdateChannel();
    pMsg->WriteLength();
    if (pChannel) {
        pChannel->DispatchMessage(pMsg.get());
    } else {
        pMsg->ResetRead();
        ReceiveMessage(pMsg.get());
    }
}

void ObjDupProtocol::WaitForDispatchEnd()
{
    SpinTest oSpin(100, 20000);
    NK_SPIN_WHILE(oSpin, m_avDispatchInProgress.load()>0);
}

}  // namespace netkit
