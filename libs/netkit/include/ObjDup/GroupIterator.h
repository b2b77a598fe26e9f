#pragma once
// The members of a group, in vector order; with the sorted flag, equal
// neighbours come once.
#include <cstdint>

#include "ObjDup/DOGroup.h"
#include "ObjDup/DOIterator.h"
#include "ObjDup/ScopedDORef.h"

namespace netkit {

class GroupIterator : public DOIterator {
public:
    GroupIterator(DOStoreBase* pStore, DOHandle hGroup, bool bSorted);

    // Reads through the writable access, which marks the member as changed.
    DOHandle GetCurrent() override;
    bool EndReached() override;
    bool IsSorted() override;
    bool Move(uint32_t ulWhere) override;
    bool IsValid() const { return m_refDOGroup.GetDOPtr() != nullptr; }

private:
    DOHandle m_hGroup;
    RefTemplate<DOGroup> m_refDOGroup;
    int32_t m_iIndex = -1;
    bool m_bSorted;
};

}  // namespace netkit
