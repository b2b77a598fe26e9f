#pragma once
// The protocol of the update channel: reads every object message a peer sends
// (updates, discoveries, deletions, remote calls, migrations, observers) and
// sends the store's messages to one peer, every peer or a set of stations.
// Every received message is checked whole: a short or inconsistent one, or one
// that names what the store does not know, is refused with a trace and leaves
// the store unchanged. A message from an address no member sends from waits
// for that station to join, in a bounded hold. A message that the failure
// of the object's master would make right (the new primary's, once it took
// over) waits, bounded, until that failure is processed here.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Network/MessageHandler.h"
#include "ObjDup/DOProtocolBase.h"
#include "ObjDup/HeldMessages.h"
#include "Utility/CountedTrace.h"
#include "Utility/CriticalSection.h"
#include "Utility/TraceCounter.h"

namespace netkit {

class DuplicatedObject;
class DuplicatedObjectStore;
class InetAddress;
class Task;
class TaskScheduler;

class ObjDupProtocol : public DOProtocolBase, public MessageHandler {
public:
    explicit ObjDupProtocol(DuplicatedObjectStore* pStore);
    ~ObjDupProtocol() override;

    bool HandleMessage(Message* pMessage) override { return ReceiveMessage(pMessage); }
    // Always true: the channel deletes the message.
    bool ReceiveMessage(Message* pMessage);
    void WaitForDispatchEnd();

    // The deferred form of a dispatch, for a receiver that hands messages to
    // a thread of its own. BeginDeferredDispatch counts the message as being
    // dispatched (false, counting nothing, while the store leaves: the caller
    // drops it); EndDeferredDispatch later runs the handler on it, ends the
    // count and deletes the message. DispatchHandler is the protocol's own.
    using DeferredHandler = void (*)(ObjDupProtocol* pProtocol, Message* pMessage);
    bool BeginDeferredDispatch();
    void EndDeferredDispatch(Message* pMessage, DeferredHandler pfHandler);
    static void DispatchHandler(ObjDupProtocol* pProtocol, Message* pMessage);
    // The store added a station: the messages that came from its address
    // before are read, on the receiving thread, after what is queued there.
    void StationJoined(DOHandle hStation);
    // The store removed the station: what it sent that still waits goes.
    void StationLeft(const InetAddress& oUpdateAddress);
    uint32_t GetDispatchInProgress() const { return m_avDispatchInProgress.load(); }

    static Message* CreateDeleteMessage(DOHandle hDO);
    static Message* CreateMasterChangeMessage(DOHandle hDO, DOHandle hOldMaster, DOHandle hNewMaster);
    static Message* CreateObserverMessage(DOHandle hStation, uint32_t ulObserver);
    static Message* CreateObserverRemovalMessage(DOHandle hStation);
    static Message* CreateEndOfStreamMessage(DOHandle hStation);

    bool SendToStation(Message* pMsg, PeerDOS* pPeer) override;
    uint32_t SendToAllPeers(Message* pMsg, PerfCounterSample* pTally = nullptr);
    void SendToStations(Message* pMsg, DOIterator& oStations, PerfCounterSample* pTally) override;
    void DispatchEndOfStream(DOHandle hStation);
    // The store removed a station: what waited for it is read again, on the
    // receiving thread, after what is queued there.
    void StationRemoved(DOHandle hStation);

    TraceCounter& GetActionCounter() { return m_oActionMsgReceived; }
    TraceCounter& GetDiscoveryCounter() { return m_oDiscoveryMsgReceived; }
    TraceCounter& GetMigrationCounter() { return m_oMigration; }
    // Messages refused as malformed or from a station not entitled to them.
    uint32_t GetRefused() const { return m_ulRefused; }
    // Counts a claim the store refused on its own: an object published here
    // whose handle another station had claimed. Traced as the refused
    // claims are.
    void CountRefusal(DOHandle hDO, DOHandle hClaimant);
    // Messages about objects this store does not hold: a peer may speak of an
    // object whose discovery is still on its way, or one just deleted here.
    uint32_t GetIgnored() const { return m_ulIgnored; }
    // Messages waiting for their station to join.
    uint32_t GetHeld() const { return m_oHeld.GetCount(); }
    // Messages waiting for the failure of their object's master.
    uint32_t GetAwaiting() const { return m_oAwaiting.GetCount(); }

    // Bounds of the wait for a failure, the same for every sender (the
    // station that recovers the objects sends them all): a message that
    // would pass them is refused, and once the oldest waited past its age
    // all are read as they stand.
    static constexpr HeldMessages::Bounds AWAIT_BOUNDS{2048, 1 << 20, 10000, 2048, 1 << 20};
    // Ends the time limits' task, before the update channel goes.
    void StopExpiry();

private:
    // Waits until the cluster is ready; false when the store leaves first.
    bool WaitUntilReady();
    // Holds a message from an address no member sends from, or one from an
    // address whose earlier messages are held; dispatches the others, then
    // what joined stations sent before they joined.
    void Receive(Message& oMsg);
    void ReleaseHeld();
    // Drops what waited too long for its station.
    void DropExpired();
    // Both waits' time limits hold also when nothing else comes: a task of
    // the kit's scheduler drops what waited too long for its station, and
    // has what waited too long for a failure read on the receiving thread.
    void StartExpiry();
    void Expire();
    static uint32_t ExpiryTask(void* pTask, void* pContext);
    // Hands a locally built message of the type and first field to the
    // receiving thread.
    void DispatchLocally(uint32_t ulType, DOHandle hFirst);
    // Dispatches a message, or keeps it waiting when its handler asks to or
    // when earlier ones of its sender wait.
    void DispatchOrAwait(Message& oMsg);
    void Await(const Message& oMsg);
    // Reads again the waiting messages, all of them or those past their time.
    void ReleaseAwaiting(bool bAll);
    // Reads the type and runs its handler, containing what a handler throws.
    void Dispatch(Message& oMsg);
    // Each answers false for a message it refuses.
    bool HandleUpdate(Message& oMsg, DOHandle hSender);
    bool HandleDiscovery(Message& oMsg, DOHandle hSender);
    bool HandleDelete(Message& oMsg, DOHandle hSender);
    bool HandleCall(Message& oMsg, DOHandle hSender);
    bool HandleImmigration(Message& oMsg, DOHandle hSender);
    bool HandleMasterChange(Message& oMsg, DOHandle hSender);
    bool HandleObserver(Message& oMsg, DOHandle hSender);
    bool HandleObserverRemoval(Message& oMsg, DOHandle hSender);
    bool HandleEndOfStream(Message& oMsg, DOHandle hSender);
    // Whether the sender may claim the object by its ID; refused (and told,
    // when the ID was given here) when not.
    bool MayClaim(DOHandle hDO, DOHandle hSender);
    // The object, one of those whose IDs are given out, is held already:
    // only the primary's claim displaces another station's duplica; any
    // other is refused, saying so, save its master's, which changes nothing.
    // True when the discovery may go on to make the duplica.
    bool MakeWayForPrimary(DOHandle hDO, DOHandle hSender);
    // The sender may change who masters the object: its master, or the
    // primary, which recovers the objects of failed stations.
    bool MayDirect(DuplicatedObject* pDO, DOHandle hSender);
    // Refuses a message not from the object's master, unless the master's
    // failure is on its way here: the sender may then be the station that
    // recovers the object, and the message waits for the verdict.
    bool RefuseOrAwait(DuplicatedObject* pDO, DOHandle hSender, const char* szWhat);
    DOHandle SenderOf(const Message& oMsg);
    bool Refuse(const char* szWhat, uint32_t ulError);
    // Refuses what came from outside the session, where floods come from:
    // counted, and traced once a second.
    bool RefuseOutsider(CountedTrace& oTrace, uint32_t ulEvents = 1);
    // Refuses a member's claim on an object ID it may not hold, which a
    // member can send in floods too: the caller counted it in its trace.
    bool RefuseClaim();
    void NoteRefusedClaim();
    bool Ignore(const char* szWhat, uint32_t ulError);

    TraceCounter m_oActionMsgReceived;
    TraceCounter m_oDiscoveryMsgReceived;
    TraceCounter m_oMigration;
    DuplicatedObjectStore* m_pStore;
    std::atomic<uint32_t> m_avDispatchInProgress{0};
    CriticalSection m_cs;
    std::atomic<uint32_t> m_ulRefused{0};
    std::atomic<uint32_t> m_ulIgnored{0};
    // Messages from a station not yet joined, and messages awaiting the
    // failure of their object's master.
    HeldMessages m_oHeld;
    HeldMessages m_oAwaiting{AWAIT_BOUNDS};
    CountedTrace m_oOutsiders{1, "ObjDupProtocol refused messages from outside the session"};
    CountedTrace m_oHoldFull{1, "ObjDupProtocol refused messages from outside the session, with the hold full"};
    CountedTrace m_oNeverJoined{1, "ObjDupProtocol refused messages from outside the session: no station joined from "
                                   "there in time"};
    // A member's claims on object IDs it may not hold, by why they are
    // refused; each line tells the first claim's station and object.
    CountedTrace m_oClaimsOfOurs{1, "ObjDupProtocol refused discoveries of objects whose IDs were given to this station"};
    CountedTrace m_oClaimsNeverGiven{1, "ObjDupProtocol refused discoveries of objects whose IDs were never given"};
    CountedTrace m_oClaimsOfOthers{1, "ObjDupProtocol refused discoveries of objects whose IDs were given to another "
                                      "station"};
    CountedTrace m_oClaimsHeld{1, "ObjDupProtocol refused discoveries of objects held as another station's"};
    CountedTrace m_oClaimsAnswered{1, "ObjDupProtocol refused master changes from stations that claimed this "
                                      "station's IDs"};
    CountedTrace m_oClaimsPublished{1, "ObjDupProtocol refused claims to objects published here"};
    CriticalSection m_csExpiry;
    TaskScheduler* m_pScheduler = nullptr;
    Task* m_pExpiryTask = nullptr;
    bool m_bExpiryTried = false;
    // A wake-up for the expired wait is on its way to the receiving thread.
    std::atomic<bool> m_bExpiryWakeUp{false};
};

}  // namespace netkit
