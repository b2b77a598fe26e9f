/*
 * Registers the group classes, gives access to members and sends a held-back update once the group
 * becomes master.
 */
#include "ObjDup/DOGroup.h"

#include "ObjDup/Operation.h"
#include "Utility/Platform.h"

namespace netkit {

void DOGroup::RegisterClasses()
{
    RegisterBaseClass();
    RegisterGroupClass();
}

void DOGroup::RegisterBaseClass() { RegisterClass<GroupBaseClass>(); }

void DOGroup::RegisterGroupClass() { RegisterClass<GroupClass>(); }

DOHandle& DOGroup::GetMember(uint32_t ulIndex)
{
    m_dsMembers.CommitPendingOp();
    return m_dsMembers[ulIndex];
}

void DOGroup::OperationEnd(Operation* pOperation)
{
    if (!pOperation || pOperation->GetType() != OPERATION_ROLE_CHANGE) return;
    // Only a promotion with an update pending goes on. The flag is cleared afterwards so that the
    // next promotion does not send it again.
    if (!static_cast<RoleChange*>(pOperation)->IsPromotion() || !m_bPendingUpdate) return;
    if (!UpdateAllDataSets()) NK_CHECK(false);
    m_bPendingUpdate = false;
}

}  // namespace netkit
