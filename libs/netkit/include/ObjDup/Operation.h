#pragma once
// Operations bracket one change of state of a duplicated object (or of the
// station): while one exists it holds its class's lock, so that no two
// operations of one class run at once; beginning and ending it call the
// object's class hooks and write one trace line each.
#include <cstdint>

#include "ObjDup/DOHandle.h"

namespace netkit {

class CriticalSection;
class DataSet;
class DuplicatedObject;
class ReadWriteLock;

enum OperationEvent : uint32_t {
    OPERATION_BEGIN = 0,
    OPERATION_END = 1,
    OPERATION_BEGIN_DENIAL = 2,
    OPERATION_END_DENIAL = 3,
};

enum OperationType : uint32_t {
    OPERATION_REFRESH = 0,
    OPERATION_ROLE_CHANGE = 2,
    OPERATION_MASTER_ID_CHANGE = 3,
    OPERATION_FAULT_RECOVERY = 4,
    OPERATION_ADD_TO_STORE = 5,
    OPERATION_DUPLICATION_SET_UPDATE = 7,
};

constexpr uint32_t OPERATION_TRACE_CATEGORY = 0x40;

class Operation {
public:
    Operation() = default;
    // Leaves the recorded critical section and ends the recorded write.
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    virtual void TraceEvent(uint32_t ulEvent) = 0;
    virtual uint32_t GetType() const = 0;

    // A hook that takes a lock for the operation's lifetime records it here.
    void HoldCriticalSection(CriticalSection* pCS) { m_pCS = pCS; }
    void HoldWriteLock(ReadWriteLock* pLock) { m_pRWLock = pLock; }

    static const char* EventText(uint32_t ulEvent);

protected:
    // Takes the lock as a writer and records it.
    void TakeClassLock(ReadWriteLock& oLock);

private:
    CriticalSection* m_pCS = nullptr;
    ReadWriteLock* m_pRWLock = nullptr;
};

class DOOperation : public Operation {
public:
    explicit DOOperation(DOHandle hDO) : m_hDO(hDO) {}

    void Begin(DuplicatedObject* pDO);
    // Hook and trace without marking the operation begun: it must be ended
    // with NotifyEnd.
    void NotifyBegin(DuplicatedObject* pDO);
    void NotifyEnd(DuplicatedObject* pDO);

    bool IsBegun() const { return m_bBegun; }
    DOHandle GetHandle() const { return m_hDO; }
    void SetHandle(DOHandle hDO) { m_hDO = hDO; }
    DuplicatedObject* GetDO() const { return m_pDO; }

protected:
    // What each concrete destructor runs while its own trace line still applies.
    void EndIfBegun();

private:
    bool m_bBegun = false;
    DOHandle m_hDO;
    DuplicatedObject* m_pDO = nullptr;
};

class StationOperation : public Operation {
public:
    void Begin();
    void End();
    bool IsBegun() const { return m_bBegun; }

private:
    bool m_bBegun = false;
};

class Refresh : public Operation {
public:
    Refresh(const DataSet* pDataSet, bool bInitial) : m_pDataSet(pDataSet), m_bInitial(bInitial) {}
    void TraceEvent(uint32_t ulEvent) override;
    uint32_t GetType() const override { return OPERATION_REFRESH; }
    const DataSet* GetDataSet() const { return m_pDataSet; }
    bool IsInitial() const { return m_bInitial; }

    static inline bool s_bTrace = true;

private:
    const DataSet* m_pDataSet;
    bool m_bInitial;
};

class RoleChange : public DOOperation {
public:
    RoleChange(DOHandle hDO, bool bPromotion);
    ~RoleChange() override { EndIfBegun(); }
    void TraceEvent(uint32_t ulEvent) override;
    uint32_t GetType() const override { return OPERATION_ROLE_CHANGE; }
    bool IsPromotion() const { return m_bPromotion; }

    static ReadWriteLock& GetClassLock();
    static inline bool s_bTrace = true;

private:
    bool m_bPromotion;
};

class MasterIDChange : public DOOperation {
public:
    MasterIDChange(DOHandle hDO, uint32_t ulOldMasterID, uint32_t ulNewMasterID);
    ~MasterIDChange() override { EndIfBegun(); }
    void TraceEvent(uint32_t ulEvent) override;
    uint32_t GetType() const override { return OPERATION_MASTER_ID_CHANGE; }
    uint32_t GetOldMasterID() const { return m_ulOldMasterID; }
    uint32_t GetNewMasterID() const { return m_ulNewMasterID; }

    static ReadWriteLock& GetClassLock();
    static inline bool s_bTrace = true;

private:
    uint32_t m_ulOldMasterID;
    uint32_t m_ulNewMasterID;
};

class FaultRecovery : public DOOperation {
public:
    explicit FaultRecovery(DOHandle hDO);
    ~FaultRecovery() override { EndIfBegun(); }
    void TraceEvent(uint32_t ulEvent) override;
    uint32_t GetType() const override { return OPERATION_FAULT_RECOVERY; }

    static ReadWriteLock& GetClassLock();
    static inline bool s_bTrace = true;
};

class AddToStore : public DOOperation {
public:
    AddToStore(DOHandle hDO, bool bMaster);
    ~AddToStore() override { EndIfBegun(); }
    void TraceEvent(uint32_t ulEvent) override;
    uint32_t GetType() const override { return OPERATION_ADD_TO_STORE; }
    bool IsMaster() const { return m_bMaster; }

    static ReadWriteLock& GetClassLock();
    static inline bool s_bTrace = true;

private:
    bool m_bMaster;
};

// Its lock is also taken for reading by every walk over a duplication set.
class DuplicationSetUpdate : public StationOperation {
public:
    DuplicationSetUpdate();
    ~DuplicationSetUpdate() override;
    void TraceEvent(uint32_t ulEvent) override;
    uint32_t GetType() const override { return OPERATION_DUPLICATION_SET_UPDATE; }

    static ReadWriteLock& GetClassLock();
    static inline bool s_bTrace = true;
};

}  // namespace netkit
