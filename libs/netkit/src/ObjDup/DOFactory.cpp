/*
 * Creates and frees objects through the descriptor registered for their class. The three creation
 * methods share one lookup and differ in the identity they give: a class only, a well-known handle
 * with its fixed master, or the handle and master of an object that lives elsewhere. Adding the
 * object to a store is left to the caller.
 */
#include "ObjDup/DOFactory.h"

#include "ObjDup/DOClass.h"
#include "ObjDup/DOClassesTable.h"
#include "ObjDup/DuplicatedObject.h"
#include "Utility/Platform.h"

namespace netkit {

namespace {

DuplicatedObject* CreateOfClass(uint32_t ulClassID)
{
    DOClass* pClass = DOClassesTable::GetInstance()->GetClass(ulClassID);
    // GetClass has already set the error for an unknown class.
    if (!pClass) return nullptr;
    DuplicatedObject* pDO = pClass->CreateDO();
    if (!pDO) SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INSUFFICIENT_MEMORY, 0);
    return pDO;
}

}  // namespace

DuplicatedObject* DOFactory::CreateDO(uint32_t ulClassID, DOStoreBase*)
{
    DuplicatedObject* pDO = CreateOfClass(ulClassID);
    if (!pDO) return nullptr;
    pDO->SetClassID(ulClassID);
    // A new object must still have ID 0, since PublishDO takes 0 as the sign that an ID has to be
    // assigned.
    NK_CHECK(pDO->GetObjectID()==0);
    return pDO;
}

DuplicatedObject* DOFactory::CreateWellKnownDO(DOHandle hWellKnown, DOStoreBase*)
{
    DuplicatedObject* pDO = CreateOfClass(hWellKnown.GetClassID());
    if (!pDO) return nullptr;
    pDO->SetHandle(hWellKnown);
    pDO->SetMasterStation(WELL_KNOWN_MASTER_STATION);
    return pDO;
}

DuplicatedObject* DOFactory::CreateDuplica(DOHandle hDO, DOStoreBase*, DOHandle hMasterStation)
{
    DuplicatedObject* pDO = CreateOfClass(hDO.GetClassID());
    if (!pDO) return nullptr;
    pDO->SetHandle(hDO);
    pDO->SetMasterStation(hMasterStation);
    return pDO;
}

void DOFactory::DeleteDO(DuplicatedObject* pDO)
{
    if (!pDO) return;
    // The class is looked up again so that the object is freed by the descriptor that knows its
    // real type.
    DOClass* pClass = DOClassesTable::GetInstance()->GetClass(pDO->GetClassID());
    NK_CHECK(pClass!=NULL);
    // An object outlives its class only when the table was torn down first;
    // the bare part is all that can still be freed then.
    if (pClass) pClass->DeleteDO(pDO);
}

}  // namespace netkit
