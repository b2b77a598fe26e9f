/*
 * Provides the fallback behaviour behind the class descriptors. DOClass holds the answers used
 * when nothing more specific replies, some of which treat being reached as a program error.
 * RootDOClass creates and deletes plain objects, forwards notifications to the object itself and
 * answers for an object without data sets. A descriptor enters the classes table as it is
 * constructed, and the factory later finds it there by class ID to make and free objects.
 */
#include "ObjDup/DOClass.h"

#include "ObjDup/DOClassesTable.h"
#include "ObjDup/DOProtocolBase.h"
#include "ObjDup/DuplicatedObject.h"
#include "ObjDup/ObjDupErrors.h"
#include "Utility/Platform.h"

namespace netkit {

// The table frees the descriptors it holds with delete, so a descriptor has to be allocated with
// new and must not be deleted by its creator.
DOClass::DOClass(uint32_t ulClassID) : m_ulClassID(ulClassID) { DOClassesTable::GetInstance()->Register(ulClassID, this); }

void DOClass::OnRegister(uint32_t) { NK_CHECK(false); }

void DOClass::GetDuplicationSpaces(DuplicatedObject*, uint32_t*, uint32_t&) {}

uint32_t DOClass::GetNbDuplicationSpaces(DuplicatedObject*) { return 0; }

bool DOClass::CallMethodByID(DuplicatedObject*, uint32_t, uint32_t, uint32_t*)
{
    NK_CHECK(false);
    return false;
}

bool DOClass::IsIterableMethod(uint32_t) { return false; }

// Reached when no class on the way up knows the method.
bool DOClass::DispatchCall(DuplicatedObject*, uint32_t, Message*)
{
    SystemError::SetLast(0, 0, SYSTEMERROR_OBJDUP_CALLBACK_NOT_DEFINED, 0);
    return false;
}

bool DOClass::IsClass(uint32_t) { return false; }

void RootDOClass::OnRegister(uint32_t) {}

// The nothrow form gives null when memory runs out, which the factory turns into an
// insufficient-memory error.
DuplicatedObject* RootDOClass::CreateDO() { return new (std::nothrow) DuplicatedObject(); }

void RootDOClass::DeleteDO(DuplicatedObject* pDO) { delete pDO; }

void RootDOClass::GetDuplicationSpaces(DuplicatedObject*, uint32_t* pulSpaces, uint32_t& ulIndex)
{
    // Writes at the caller's running index and moves it on. The array needs room for the count
    // that GetNbDuplicationSpaces reports, here one entry for space 0.
    pulSpaces[ulIndex++] = 0;
}

uint32_t RootDOClass::GetNbDuplicationSpaces(DuplicatedObject*) { return 1; }

void RootDOClass::CountFault()
{
    if (DOProtocolBase* pProtocol = DuplicatedObject::GetProtocol()) pProtocol->GetFaultsCounter().Increment();
}

bool RootDOClass::ApproveFaultRecovery(DuplicatedObject* pDO)
{
    // Counted before the object is asked, so a refused recovery counts as a fault too.
    CountFault();
    return pDO->ApproveFaultRecovery();
}

bool RootDOClass::ApproveEmigration(DuplicatedObject* pDO, uint32_t ulReason) { return pDO->ApproveEmigration(ulReason); }

void RootDOClass::PropertyWillChange(DuplicatedObject* pDO, uint32_t ulProperty, uint32_t ulOld, uint32_t ulNew)
{
    pDO->PropertyWillChange(ulProperty, ulOld, ulNew);
}

void RootDOClass::PropertyHasChanged(DuplicatedObject* pDO, uint32_t ulProperty, uint32_t ulOld, uint32_t ulNew)
{
    pDO->PropertyHasChanged(ulProperty, ulOld, ulNew);
}

void RootDOClass::InitDO(DuplicatedObject* pDO) { pDO->InitDO(); }

double RootDOClass::GetDistance(DuplicatedObject* pDO, uint32_t ulObserver) { return pDO->GetDistance(ulObserver); }

void RootDOClass::OperationBegin(DuplicatedObject* pDO, Operation* pOperation) { pDO->OperationBegin(pOperation); }

void RootDOClass::OperationEnd(DuplicatedObject* pDO, Operation* pOperation) { pDO->OperationEnd(pOperation); }

void RootDOClass::PackDataSets(DuplicatedObject*, Message*, PeerDOS*) {}

bool RootDOClass::UnpackDataSets(DuplicatedObject*, Message*) { return true; }

bool RootDOClass::ReadDataSet(DuplicatedObject*, Message*, uint32_t) { return DuplicatedObject::RefuseByDefault(0, 0); }

// Succeeds only for a null pointer; a real data set that gets as far as the root is reported as
// not handled.
bool RootDOClass::UpdateDataSet(DuplicatedObject*, const DataSet* pDataSet) { return pDataSet == nullptr; }

bool RootDOClass::RefreshDataSet(DuplicatedObject*, const DataSet* pDataSet) { return pDataSet == nullptr; }

bool RootDOClass::IsAKindOf(uint32_t ulClassID) { return ulClassID == ROOT_CLASSID; }

bool RootDOClass::IsClass(uint32_t ulClassID) { return ulClassID == ROOT_CLASSID; }

}  // namespace netkit
