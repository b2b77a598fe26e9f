/*
 * Walks the members of a group by index, with -1 standing for the end. The index is compared with
 * the current size of the group on each query, so a group that shrinks during the walk ends it. A
 * group that cannot be reached behaves like an empty one.
 */
#include "ObjDup/GroupIterator.h"

#include "Utility/Platform.h"

namespace netkit {

GroupIterator::GroupIterator(DOStoreBase* pStore, DOHandle hGroup, bool bSorted)
    : m_hGroup(hGroup), m_refDOGroup(pStore, hGroup), m_bSorted(bSorted)
{
    // Sorted mode skips repeats by comparing neighbours, which works only if equal handles are
    // adjacent.
    if (m_bSorted && m_refDOGroup.Get()) NK_CHECK(m_refDOGroup->IsSorted());
    GotoStart();
}

DOHandle GroupIterator::GetCurrent()
{
    // ReadWritable returns the invalid handle for an index past the end, so a member removed
    // meanwhile is reported as the end of the collection.
    const DOHandle hMember =
        m_refDOGroup.Get() && m_iIndex >= 0 ? m_refDOGroup->GetMembers().ReadWritable(static_cast<uint32_t>(m_iIndex))
                                             : INVALID_DOHANDLE;
    if (hMember == INVALID_DOHANDLE) SystemError::SetLast(0, 0, SYSTEMERROR_GEN_END_OF_COLLECTION, 0);
    return hMember;
}

bool GroupIterator::EndReached()
{
    DOGroup* pGroup = m_refDOGroup.Get();
    return !pGroup || m_iIndex < 0 || static_cast<uint32_t>(m_iIndex) >= pGroup->GetNbMembers();
}

bool GroupIterator::IsSorted()
{
    DOGroup* pGroup = m_refDOGroup.Get();
    return pGroup && pGroup->IsSorted();
}

bool GroupIterator::Move(uint32_t ulWhere)
{
    DOGroup* pGroup = m_refDOGroup.Get();
    switch (ulWhere) {
    case DOITERATOR_MOVE_START: m_iIndex = pGroup && pGroup->GetNbMembers() > 0 ? 0 : -1; return true;
    case DOITERATOR_MOVE_END: m_iIndex = -1; return true;
    case DOITERATOR_MOVE_NEXT: {
        if (EndReached()) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_END_OF_COLLECTION, 0);
            return false;
        }
        const DOGroupMembers& oMembers = pGroup->GetMembers();
        ScopedCS lock(oMembers.GetLock(), "GroupIterator::Move");
        const uint32_t ulSize = oMembers.Size();
        // The size may have changed between EndReached and taking the lock, so the index is tested
        // again before it is used.
        const DOHandle hLeft = static_cast<uint32_t>(m_iIndex) < ulSize ? oMembers.At(static_cast<uint32_t>(m_iIndex)) : INVALID_DOHANDLE;
        do {
            ++m_iIndex;
        } while (m_bSorted && static_cast<uint32_t>(m_iIndex) < ulSize && oMembers.At(static_cast<uint32_t>(m_iIndex)) == hLeft);
        if (static_cast<uint32_t>(m_iIndex) >= ulSize) m_iIndex = -1;
        return true;
    }
    default: NK_CHECK(false); return false;
    }
}

}  // namespace netkit
