#pragma once
// The descriptor of a class of duplicated objects: every behaviour that depends
// on an object's class (creation, hooks, data sets, remote calls) goes through
// these operations. RootDOClass describes class 1, DuplicatedObject itself.
#include <cstdint>

namespace netkit {

class DataSet;
class DuplicatedObject;
class Message;
class Operation;
class PeerDOS;

class DOClass {
public:
    // Registers the descriptor in the class table, which owns it from then on.
    explicit DOClass(uint32_t ulClassID);
    virtual ~DOClass() = default;
    DOClass(const DOClass&) = delete;
    DOClass& operator=(const DOClass&) = delete;

    // 0: the class was registered; 1: the class table is being torn down.
    virtual void OnRegister(uint32_t ulFlag);
    virtual DuplicatedObject* CreateDO() = 0;
    virtual void DeleteDO(DuplicatedObject* pDO) = 0;
    virtual void GetDuplicationSpaces(DuplicatedObject* pDO, uint32_t* pulSpaces, uint32_t& ulIndex);
    virtual uint32_t GetNbDuplicationSpaces(DuplicatedObject* pDO);
    virtual bool ApproveFaultRecovery(DuplicatedObject* pDO) = 0;
    virtual bool ApproveEmigration(DuplicatedObject* pDO, uint32_t ulReason) = 0;
    virtual void PropertyWillChange(DuplicatedObject* pDO, uint32_t ulProperty, uint32_t ulOld, uint32_t ulNew) = 0;
    virtual void PropertyHasChanged(DuplicatedObject* pDO, uint32_t ulProperty, uint32_t ulOld, uint32_t ulNew) = 0;
    virtual void InitDO(DuplicatedObject* pDO) = 0;
    virtual double GetDistance(DuplicatedObject* pDO, uint32_t ulObserver) = 0;
    virtual void OperationBegin(DuplicatedObject* pDO, Operation* pOperation) = 0;
    virtual void OperationEnd(DuplicatedObject* pDO, Operation* pOperation) = 0;
    virtual void PackDataSets(DuplicatedObject* pDO, Message* pMsg, PeerDOS* pPeer) = 0;
    // False when the message runs short: what was read is not kept.
    virtual bool UnpackDataSets(DuplicatedObject* pDO, Message* pMsg) = 0;
    virtual bool ReadDataSet(DuplicatedObject* pDO, Message* pMsg, uint32_t ulIndex) = 0;
    virtual bool UpdateDataSet(DuplicatedObject* pDO, const DataSet* pDataSet) = 0;
    virtual bool RefreshDataSet(DuplicatedObject* pDO, const DataSet* pDataSet) = 0;
    virtual bool IsAKindOf(uint32_t ulClassID) = 0;
    virtual bool CallMethodByID(DuplicatedObject* pDO, uint32_t ulMethodID, uint32_t ulArgument, uint32_t* pulResult);
    virtual bool IsIterableMethod(uint32_t ulMethodID);
    virtual bool DispatchCall(DuplicatedObject* pDO, uint32_t ulMethodID, Message* pMsg);
    virtual bool IsClass(uint32_t ulClassID);

    // Run by every class-registration function after construction.
    void Register() { OnRegister(0); }
    uint32_t GetClassID() const { return m_ulClassID; }

private:
    uint32_t m_ulClassID;
};

class RootDOClass : public DOClass {
public:
    explicit RootDOClass(uint32_t ulClassID = 1) : DOClass(ulClassID) {}

    void OnRegister(uint32_t ulFlag) override;
    DuplicatedObject* CreateDO() override;
    void DeleteDO(DuplicatedObject* pDO) override;
    void GetDuplicationSpaces(DuplicatedObject* pDO, uint32_t* pulSpaces, uint32_t& ulIndex) override;
    uint32_t GetNbDuplicationSpaces(DuplicatedObject* pDO) override;
    bool ApproveFaultRecovery(DuplicatedObject* pDO) override;
    bool ApproveEmigration(DuplicatedObject* pDO, uint32_t ulReason) override;
    void PropertyWillChange(DuplicatedObject* pDO, uint32_t ulProperty, uint32_t ulOld, uint32_t ulNew) override;
    void PropertyHasChanged(DuplicatedObject* pDO, uint32_t ulProperty, uint32_t ulOld, uint32_t ulNew) override;
    void InitDO(DuplicatedObject* pDO) override;
    double GetDistance(DuplicatedObject* pDO, uint32_t ulObserver) override;
    void OperationBegin(DuplicatedObject* pDO, Operation* pOperation) override;
    void OperationEnd(DuplicatedObject* pDO, Operation* pOperation) override;
    void PackDataSets(DuplicatedObject* pDO, Message* pMsg, PeerDOS* pPeer) override;
    bool UnpackDataSets(DuplicatedObject* pDO, Message* pMsg) override;
    bool ReadDataSet(DuplicatedObject* pDO, Message* pMsg, uint32_t ulIndex) override;
    bool UpdateDataSet(DuplicatedObject* pDO, const DataSet* pDataSet) override;
    bool RefreshDataSet(DuplicatedObject* pDO, const DataSet* pDataSet) override;
    bool IsAKindOf(uint32_t ulClassID) override;
    bool IsClass(uint32_t ulClassID) override;

protected:
    // Counts a fault-recovery request in the protocol's "Faults" counter.
    static void CountFault();
};

}  // namespace netkit
