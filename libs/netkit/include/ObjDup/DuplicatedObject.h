#pragma once
// The part every duplicated object contains: its reference count, its handle and
// the handle of its master station. Everything that depends on the object's
// class goes through the class descriptor named by the handle's class ID.
#include <atomic>
#include <cstdint>

#include "ObjDup/DOHandle.h"
#include "Utility/RefCount.h"

namespace netkit {

class DataSet;
class DOClass;
class DOProtocolBase;
class DOStoreBase;
class Message;
class Operation;
class PeerDOS;
class PerfCounterSample;

// The two properties an object has in its store's selections.
constexpr uint32_t PROPERTY_ROLE = 0;
constexpr uint32_t PROPERTY_DELETION = 1;
constexpr uint32_t ROLE_DUPLICATION_MASTER = 0;
constexpr uint32_t ROLE_DUPLICA = 1;
constexpr uint32_t DELETION_IMMEDIATE = 0;
constexpr uint32_t DELETION_DEFERRED = 1;
constexpr uint32_t PROPERTY_UNKNOWN = 0xFFFFFFFF;
constexpr uint32_t PROPERTY_NONE = 0xFFFFFFFE;

constexpr uint32_t MIGRATE_TO_ANY_LOCATION = 0;
// Reasons with this bit set are approved without asking the object.
constexpr uint32_t MIGRATION_FORCED = 0x10000;
constexpr uint32_t MIGRATION_REASON_EMIGRATE = 0x10003;
constexpr uint32_t MIGRATION_REASON_CONFLICT = 0x10002;

constexpr double UNKNOWN_DISTANCE = -1.0;

class DuplicatedObject {
public:
    DuplicatedObject();
    DuplicatedObject(const DuplicatedObject&) = delete;
    DuplicatedObject& operator=(const DuplicatedObject&) = delete;

    // The count the store's references go through; it is atomic, since scoped
    // references are taken and given back on several threads.
    RefCount& GetRefCountObject() { return m_oRefCount; }
    uint32_t GetRefCount() const { return m_oRefCount.GetRefCount(); }

    // "Invalid operation" and INVALID_DOHANDLE while the object has no object ID.
    DOHandle GetHandle() const;
    DOHandle _GetHandle() const { return m_hDO; }
    void SetHandle(DOHandle hDO) { m_hDO = hDO; }
    uint32_t GetClassID() const { return m_hDO.GetClassID(); }
    uint32_t GetObjectID() const { return m_hDO.GetObjectID(); }
    bool SetClassID(uint32_t ulClassID) { return m_hDO.SetClassID(ulClassID); }
    bool SetObjectID(uint32_t ulObjectID) { return m_hDO.SetObjectID(ulObjectID); }

    bool IsAKindOf(uint32_t ulClassID) const;
    bool IsADuplicationMaster() const;
    bool IsADuplica() const;
    bool IsWellKnown() const { return m_hDO.IsWellKnown(); }
    bool IsSystemObject() const { return m_hDO.IsSystem(); }
    DOHandle GetMasterStation() const { return m_hMasterStation.load(std::memory_order_acquire); }
    void SetMasterStation(DOHandle hStation) { m_hMasterStation.store(hStation, std::memory_order_release); }

    // Null, with the class table's error, for a class without descriptor.
    DOClass* GetDOClass() const;
    static DOProtocolBase* GetProtocol();

    // Remote calls: a call message holds the handle and the method ID; the
    // caller appends the arguments. The message is deleted on every path.
    Message* CreateCallMessage(uint32_t ulMethodID) const;
    bool SendCallMessage(bool bToDuplicas, Message* pMsg);
    void SendToDuplicas(Message* pMsg);
    void SendToDuplicas(Message* pMsg, PerfCounterSample* pTally);
    bool SendDiscoveryMessage(PeerDOS* pPeer);
    // False when the message runs short or names nothing the class knows.
    bool UnpackDiscoveryDataSets(Message* pMsg);

    bool UpdateAllDataSets();
    bool UpdateDataSet(const DataSet* pDataSet);
    bool RefreshAllDataSets();
    bool RefreshDataSet(const DataSet* pDataSet);
    // Reads (index, fields) groups up to the index 0; an unknown index or a
    // short group stops the reading with false.
    bool ApplyUpdateMessage(Message* pMsg);

    uint32_t GetNbDuplicationSpaces();
    void GetDuplicationSpaces(uint32_t* pulSpaces, uint32_t& ulIndex);
    bool CallMethodByID(uint32_t ulMethodID, uint32_t ulArgument, uint32_t* pulResult);

    bool Emigrate(DOHandle hStation);
    bool EmigrateAndWait(DOHandle hStation);
    bool Migrate(DOHandle hStation, uint32_t ulReason, DOHandle* phSelectedStation);
    bool ChangeMasterStation(DOHandle hOldMaster, DOHandle hNewMaster);
    bool SetProperty(uint32_t ulProperty, uint32_t ulValue);
    bool ChangeProperty(uint32_t ulProperty, uint32_t ulOldValue, uint32_t ulNewValue, bool bNotifyBefore,
                        bool bNotifyAfter);
    bool IsBeingDeleted() const;
    bool Delete(bool bImmediate = true);

    // The hooks, each run through the class descriptor inside the kit's guard.
    bool InvokeApproveFaultRecovery();
    bool InvokeApproveEmigration(uint32_t ulReason);
    void InvokePropertyWillChange(uint32_t ulProperty, uint32_t ulOldValue, uint32_t ulNewValue);
    void InvokePropertyHasChanged(uint32_t ulProperty, uint32_t ulOldValue, uint32_t ulNewValue);
    void InvokeInitDO();
    double InvokeGetDistance(uint32_t ulObserver);
    void InvokeOperationBegin(Operation* pOperation);
    void InvokeOperationEnd(Operation* pOperation);

    // The defaults of the hooks; a class hides them by declaring its own.
    bool ApproveFaultRecovery() { return false; }
    bool ApproveEmigration(uint32_t) { return false; }
    void PropertyWillChange(uint32_t, uint32_t, uint32_t) {}
    void PropertyHasChanged(uint32_t, uint32_t, uint32_t) {}
    void InitDO() {}
    double GetDistance(uint32_t) { return UNKNOWN_DISTANCE; }
    void OperationBegin(Operation*) {}
    void OperationEnd(Operation*) {}

    // What a class's data-set reading answers for an index it does not know.
    static bool RefuseByDefault(uint32_t, uint32_t) { return false; }

private:
    RefCount m_oRefCount;
    DOHandle m_hDO{ROOT_CLASSID, 0};
    std::atomic<uint32_t> m_hMasterStation{0};
};

}  // namespace netkit
