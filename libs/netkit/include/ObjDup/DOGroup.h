#pragma once
// Groups of objects: the member list travels as the group's data set. The
// station group of a session (class 5) lists its Station objects and so
// decides where every object is duplicated. Class 4 is the group base.
#include <cstdint>
#include <tuple>

#include "ObjDup/DOClassTemplate.h"
#include "ObjDup/MemberVector.h"

namespace netkit {

constexpr uint32_t GROUP_BASE_CLASSID = 4;
constexpr uint32_t DOGROUP_CLASSID = 5;

class DOGroup : public DOObjectTemplate<DOGroup> {
public:
    static constexpr uint32_t CLASS_ID = DOGROUP_CLASSID;
    static constexpr auto DataSets() { return std::tuple{&DOGroup::m_dsMembers}; }

    using GroupBaseClass = DOClassTemplate<DOGroup, GROUP_BASE_CLASSID>;
    using GroupClass = DOClassTemplate<DOGroup, DOGROUP_CLASSID, GroupBaseClass>;
    // Registers class 4 and class 5, in this order; or each on its own.
    static void RegisterClasses();
    static void RegisterBaseClass();
    static void RegisterGroupClass();

    void AddMember(DOHandle hDO) { m_dsMembers.Add(hDO); }
    // A writable member: the change is sent with the next update. Writes
    // through it belong to the thread that changes the group.
    DOHandle& GetMember(uint32_t ulIndex);
    uint32_t GetNbMembers() const { return m_dsMembers.Size(); }
    DOGroupMembers& GetMembers() { return m_dsMembers; }
    bool IsSorted() const { return m_dsMembers.IsSorted(); }

    // Set when the group changed on a station that was not its master: the
    // change is sent once this station is promoted.
    void SetPendingUpdate(bool bPending) { m_bPendingUpdate = bPending; }
    bool HasPendingUpdate() const { return m_bPendingUpdate; }

    bool ApproveFaultRecovery() { return true; }
    bool ApproveEmigration(uint32_t) { return true; }
    void OperationEnd(Operation* pOperation);

private:
    DOGroupMembers m_dsMembers;
    bool m_bPendingUpdate = false;
};

}  // namespace netkit
