/*
 * Brackets changes to a duplicated object, or to the station as a whole, with begin and end
 * notices. Several kinds of operation also exclude others of their own kind: constructing one
 * takes a class-wide write lock, and destroying it gives the lock back. In between, begin and end
 * call the object or the store's core and user controls, then write a trace line if tracing is on.
 * The exclusion thus lasts as long as the operation object exists, not just from begin to end.
 */
#include "ObjDup/Operation.h"

#include "ObjDup/DOControl.h"
#include "ObjDup/DOStoreBase.h"
#include "ObjDup/DuplicatedObject.h"
#include "Utility/CriticalSection.h"
#include "Utility/Platform.h"
#include "Utility/ReadWriteLock.h"
#include "Utility/Trace.h"

namespace netkit {

// Base destructors run last, so an end notice sent from a derived destructor still goes out under
// the class lock. A null pointer means that no such lock was taken.
Operation::~Operation()
{
    if (m_pCS) m_pCS->Leave();
    if (m_pRWLock) m_pRWLock->EndWrite();
}

const char* Operation::EventText(uint32_t ulEvent)
{
    switch (ulEvent) {
    case OPERATION_BEGIN: return "begin operation";
    case OPERATION_END: return "end operation";
    case OPERATION_BEGIN_DENIAL: return "begin operation denial";
    case OPERATION_END_DENIAL: return "end operation denial";
    default:
        NK_CHECK(false);
        return "invalid event";
    }
}

void Operation::TakeClassLock(ReadWriteLock& oLock)
{
    oLock.BeginWrite();
    // Recorded only once the lock is held, so the destructor cannot end a write that never began.
    m_pRWLock = &oLock;
}

void DOOperation::Begin(DuplicatedObject* pDO)
{
    m_pDO = pDO;
    m_bBegun = true;
    NK_CHECK(m_pDO!=0);
    NotifyBegin(pDO);
}

void DOOperation::NotifyBegin(DuplicatedObject* pDO)
{
    if (pDO) pDO->InvokeOperationBegin(this);
    TraceEvent(OPERATION_BEGIN);
}

void DOOperation::NotifyEnd(DuplicatedObject* pDO)
{
    if (pDO) pDO->InvokeOperationEnd(this);
    TraceEvent(OPERATION_END);
}

void DOOperation::EndIfBegun()
{
    if (!m_bBegun) return;
    NK_CHECK(m_pDO!=0);
    // Cleared before the notice, so a second call, even one made from inside InvokeOperationEnd,
    // stops at the test above and one Begin gets at most one end from here.
    m_bBegun = false;
    NotifyEnd(m_pDO);
}

void StationOperation::Begin()
{
    m_bBegun = true;
    DOStoreBase* pStore = DOStoreBase::GetInstance();
    // The core control hears of the beginning first and of the end last, so the user control's
    // share is nested within the core's. Without a store both calls are skipped, yet the operation
    // still counts as begun.
    if (pStore && pStore->GetCoreControl()) pStore->GetCoreControl()->StationOperationBegin(this);
    if (pStore && pStore->GetUserControl()) pStore->GetUserControl()->StationOperationBegin(this);
    TraceEvent(OPERATION_BEGIN);
}

void StationOperation::End()
{
    m_bBegun = false;
    DOStoreBase* pStore = DOStoreBase::GetInstance();
    if (pStore && pStore->GetUserControl()) pStore->GetUserControl()->StationOperationEnd(this);
    if (pStore && pStore->GetCoreControl()) pStore->GetCoreControl()->StationOperationEnd(this);
    TraceEvent(OPERATION_END);
}

void Refresh::TraceEvent(uint32_t ulEvent)
{
    // Only the low 32 bits of the address are printed: 0x7f1234567890 shows up as 34567890, which
    // serves to match trace lines but not to find the data set in a 64-bit process.
    if (s_bTrace)
        NK_TRACE(OPERATION_TRACE_CATEGORY, "Refresh: %s (%s of dataset %x)", EventText(ulEvent),
                 m_bInitial ? "Initial refresh" : "Regular refresh",
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pDataSet)));
}

// Blocks before any Begin while another thread holds a RoleChange, even one for a different
// object, because the lock belongs to the class and not to the DO.
RoleChange::RoleChange(DOHandle hDO, bool bPromotion) : DOOperation(hDO), m_bPromotion(bPromotion)
{
    TakeClassLock(GetClassLock());
}

// A RoleChange does not hold back an AddToStore, since each has its own lock. C++ initialises the
// local static once, on first use, even when threads race for it.
ReadWriteLock& RoleChange::GetClassLock()
{
    // Never destroyed: a kit thread may still take it while statics go.
    static ReadWriteLock& s_oLock = *new ReadWriteLock(false);
    return s_oLock;
}

void RoleChange::TraceEvent(uint32_t ulEvent)
{
    if (s_bTrace)
        NK_TRACE(OPERATION_TRACE_CATEGORY, "RoleChange: %s (%s of DO %x)", EventText(ulEvent),
                 m_bPromotion ? "Promotion" : "Demotion", static_cast<uint32_t>(GetHandle()));
}

MasterIDChange::MasterIDChange(DOHandle hDO, uint32_t ulOldMasterID, uint32_t ulNewMasterID)
    : DOOperation(hDO), m_ulOldMasterID(ulOldMasterID), m_ulNewMasterID(ulNewMasterID)
{
    TakeClassLock(GetClassLock());
}

ReadWriteLock& MasterIDChange::GetClassLock()
{
    // Never destroyed: a kit thread may still take it while statics go.
    static ReadWriteLock& s_oLock = *new ReadWriteLock(false);
    return s_oLock;
}

void MasterIDChange::TraceEvent(uint32_t ulEvent)
{
    if (s_bTrace)
        NK_TRACE(OPERATION_TRACE_CATEGORY, "MasterIDChange: %s (Master of DO %x changes from %x to %x)",
                 EventText(ulEvent), static_cast<uint32_t>(GetHandle()), m_ulOldMasterID, m_ulNewMasterID);
}

FaultRecovery::FaultRecovery(DOHandle hDO) : DOOperation(hDO) { TakeClassLock(GetClassLock()); }

ReadWriteLock& FaultRecovery::GetClassLock()
{
    // Never destroyed: a kit thread may still take it while statics go.
    static ReadWriteLock& s_oLock = *new ReadWriteLock(false);
    return s_oLock;
}

void FaultRecovery::TraceEvent(uint32_t ulEvent)
{
    if (s_bTrace)
        NK_TRACE(OPERATION_TRACE_CATEGORY, "FaultRecovery: %s (FaultRecovery of DO %x)", EventText(ulEvent),
                 static_cast<uint32_t>(GetHandle()));
}

AddToStore::AddToStore(DOHandle hDO, bool bMaster) : DOOperation(hDO), m_bMaster(bMaster)
{
    TakeClassLock(GetClassLock());
}

ReadWriteLock& AddToStore::GetClassLock()
{
    // Never destroyed: a kit thread may still take it while statics go.
    static ReadWriteLock& s_oLock = *new ReadWriteLock(false);
    return s_oLock;
}

void AddToStore::TraceEvent(uint32_t ulEvent)
{
    if (s_bTrace)
        NK_TRACE(OPERATION_TRACE_CATEGORY, "AddToStore: %s (%s of DO %x)", EventText(ulEvent),
                 m_bMaster ? "DuplicationMaster" : "Duplica", static_cast<uint32_t>(GetHandle()));
}

DuplicationSetUpdate::DuplicationSetUpdate() { TakeClassLock(GetClassLock()); }

// An update still open is ended here because the base destructor, which runs next, releases the
// class lock.
DuplicationSetUpdate::~DuplicationSetUpdate()
{
    if (IsBegun()) End();
}

ReadWriteLock& DuplicationSetUpdate::GetClassLock()
{
    // Never destroyed: a kit thread may still take it while statics go.
    static ReadWriteLock& s_oLock = *new ReadWriteLock(false);
    return s_oLock;
}

void DuplicationSetUpdate::TraceEvent(uint32_t ulEvent)
{
    if (s_bTrace) NK_TRACE(OPERATION_TRACE_CATEGORY, "DuplicationSetUpdate: %s", EventText(ulEvent));
}

}  // namespace netkit
