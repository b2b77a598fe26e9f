/*
 * Packs a class ID and an object ID into one 32-bit value and moves that value in and out of
 * messages. Questions about the class are answered through the classes table.
 */
#include "ObjDup/DOHandle.h"

#include "Network/Message.h"
#include "ObjDup/DOClass.h"
#include "ObjDup/DOClassesTable.h"
#include "ObjDup/WKHandle.h"
#include "Utility/Platform.h"

namespace netkit {

bool DOHandle::SetObjectID(uint32_t ulObjectID)
{
    NK_CHECK((ulObjectID & OBJECTID_MASK)==ulObjectID);
    // A value too wide for its field is refused, as it would spill into the class bits.
    if ((ulObjectID & OBJECTID_MASK) != ulObjectID) return false;
    m_ulValue = (m_ulValue & ~OBJECTID_MASK) | ulObjectID;
    return true;
}

bool DOHandle::SetClassID(uint32_t ulClassID)
{
    NK_CHECK(ulClassID<MAX_NB_CLASSID);
    if (ulClassID >= MAX_NB_CLASSID) return false;
    // The shift binds tighter than the OR, so the class ID is moved into place before it joins the
    // kept object ID.
    m_ulValue = (m_ulValue & OBJECTID_MASK) | ulClassID << CLASSID_SHIFT;
    return true;
}

bool DOHandle::IsAKindOf(uint32_t ulClassID) const
{
    DOClass* pClass = DOClassesTable::GetInstance()->GetClass(GetClassID());
    return pClass && pClass->IsAKindOf(ulClassID);
}

bool DOHandle::IsWellKnown() const { return WKHandle::IsWellKnown(*this); }

void DOHandle::Write(Message& oMessage) const { oMessage << m_ulValue; }

bool DOHandle::Read(Message& oMessage)
{
    // Read into a local first, so a message that is too short leaves the handle unchanged.
    uint32_t ulValue;
    if (!oMessage.ExtractData(&ulValue, sizeof ulValue)) return false;
    m_ulValue = ulValue;
    return true;
}

}  // namespace netkit
