#pragma once
// What duplicated objects need of the protocol that carries their messages:
// the message builders, whose wire form is fixed, and the sends, which the
// protocol of the store implements over its peers' connections.
//
// Every message is a kit Message: the uint32 length, the uint32 type, the body.
#include <cstdint>

#include "ObjDup/DOHandle.h"
#include "Utility/TraceCounter.h"

namespace netkit {

class DOIterator;
class Message;
class PeerDOS;
class PerfCounterSample;

enum ObjDupMessageType : uint32_t {
    OBJDUP_MSG_UPDATE = 0,
    OBJDUP_MSG_DISCOVERY = 1,
    OBJDUP_MSG_DELETE = 2,
    OBJDUP_MSG_CALL = 3,
    OBJDUP_MSG_IMMIGRATION_REQUEST = 4,
    OBJDUP_MSG_MASTER_CHANGE = 5,
    OBJDUP_MSG_OBSERVER_REGISTRATION = 6,
    OBJDUP_MSG_OBSERVER_REMOVAL = 7,
    // Dispatched by the store itself, never sent: messages awaiting a failure
    // waited past their time, and are read as they stand.
    OBJDUP_MSG_AWAIT_EXPIRED = 252,
    // Dispatched by the store itself, never sent: a station left the store,
    // and the messages that waited for its failure to be processed are read.
    OBJDUP_MSG_STATION_REMOVED = 253,
    // Dispatched by the store itself, never sent: a station joined, and
    // what its messages waited for is there.
    OBJDUP_MSG_STATION_JOINED = 254,
    OBJDUP_MSG_END_OF_STREAM = 255,
};

class DOProtocolBase {
public:
    DOProtocolBase();
    virtual ~DOProtocolBase() = default;
    DOProtocolBase(const DOProtocolBase&) = delete;
    DOProtocolBase& operator=(const DOProtocolBase&) = delete;

    // Each builder returns a new message that the caller sends and deletes.
    static Message* CreateMessage(uint32_t ulType, DOHandle hFirst);
    static Message* CreateUpdateMessage(DOHandle hDO, uint8_t ucDataSetIndex);
    static Message* CreateDiscoveryMessage(DOHandle hDO, DOHandle hMasterStation);
    static Message* CreateCallMessage(DOHandle hDO, uint32_t ulMethodID);
    static Message* CreateImmigrationMessage(DOHandle hDO, DOHandle hRequester);

    // Reliably to one peer store; false when it was not handed on.
    virtual bool SendToStation(Message* pMsg, PeerDOS* pPeer) = 0;
    // To each station the iterator yields, but the local one; the tally counts
    // messages sent (first) and stations skipped (second).
    virtual void SendToStations(Message* pMsg, DOIterator& oStations, PerfCounterSample* pTally) = 0;

    // Data sets read from update messages, and fault-recovery approvals asked.
    TraceCounter& GetUpdateCounter() { return m_oUpdate; }
    TraceCounter& GetFaultsCounter() { return m_oFaults; }

private:
    TraceCounter m_oUpdate;
    TraceCounter m_oFaults;
};

}  // namespace netkit
