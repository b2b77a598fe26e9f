/*
 * Decides whether an object passes by its class or by its being a system object, with null never
 * accepted.
 */
#include "ObjDup/DOFilter.h"

#include "ObjDup/DOClass.h"
#include "ObjDup/DOClassesTable.h"
#include "ObjDup/DuplicatedObject.h"

namespace netkit {

bool ClassFilter::AcceptHandle(DOHandle hDO)
{
    DOClass* pClass = DOClassesTable::GetInstance()->GetClass(hDO.GetClassID());
    // Works from the class field alone, so the object need not exist here.
    return pClass && pClass->IsAKindOf(m_ulClassID);
}

bool ClassFilter::AcceptObject(DuplicatedObject* pDO) { return pDO && pDO->IsAKindOf(m_ulClassID); }

bool SystemDOFilter::AcceptObject(DuplicatedObject* pDO) { return pDO && pDO->IsSystemObject(); }

bool UserDOFilter::AcceptObject(DuplicatedObject* pDO) { return pDO && !pDO->IsSystemObject(); }

}  // namespace netkit
