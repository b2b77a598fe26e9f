/*
 * Merges several sorted iterators into one ascending run of handles, in which a handle found in
 * more than one of them appears once. Recompute takes the smallest current handle, and a move to
 * the next steps the iterators past it before recomputing. SetIterator does not recompute, so
 * GotoStart must follow it before the first read.
 */
#include "ObjDup/MultipleIteratorsIterator.h"

#include "Utility/Platform.h"
#include "Utility/SystemError.h"

namespace netkit {

MultipleIteratorsIterator::MultipleIteratorsIterator(int32_t iNbIterators)
    : m_iNbIterators(iNbIterators > 0 ? iNbIterators : 0), m_vIterators(m_iNbIterators, nullptr),
      m_vOwned(m_iNbIterators, false)
{
    GotoStart();
}

// The copy shares the source's iterators but owns none, so its destructor deletes none of them; it
// must not be used once an owning source is gone.
MultipleIteratorsIterator::MultipleIteratorsIterator(const MultipleIteratorsIterator& other)
    : DOIterator(other), m_iNbIterators(other.m_iNbIterators), m_vIterators(other.m_vIterators),
      m_vOwned(m_iNbIterators, false)
{
    GotoStart();
}

MultipleIteratorsIterator::~MultipleIteratorsIterator()
{
    for (int32_t i = 0; i < m_iNbIterators; ++i)
        if (m_vOwned[i]) delete m_vIterators[i];
}

void MultipleIteratorsIterator::SetIterator(int32_t iIndex, DOIterator* pIterator, bool bOwned)
{
    NK_CHECK(iIndex<m_iNbIterators);
    // Only the current handles are compared, so an unsorted iterator would have its later, smaller
    // handles skipped.
    NK_CHECK(pIterator->IsSorted());
    if (iIndex < 0 || iIndex >= m_iNbIterators) return;
    m_vIterators[iIndex] = pIterator;
    m_vOwned[iIndex] = bOwned;
}

DOIterator* MultipleIteratorsIterator::GetIterator(int32_t iIndex) const
{
    return iIndex >= 0 && iIndex < m_iNbIterators ? m_vIterators[iIndex] : nullptr;
}

DOHandle MultipleIteratorsIterator::GetCurrent()
{
    if (EndReached()) SystemError::SetLast(0, 0, SYSTEMERROR_GEN_END_OF_COLLECTION, 0);
    return m_hCurrent;
}

void MultipleIteratorsIterator::Recompute()
{
    m_hCurrent = INVALID_DOHANDLE;
    for (DOIterator* pIterator : m_vIterators) {
        if (!pIterator || pIterator->EndReached()) continue;
        const DOHandle hCandidate = pIterator->GetCurrent();
        if (hCandidate != INVALID_DOHANDLE && (m_hCurrent == INVALID_DOHANDLE || hCandidate < m_hCurrent))
            m_hCurrent = hCandidate;
    }
}

bool MultipleIteratorsIterator::Move(uint32_t ulWhere)
{
    switch (ulWhere) {
    case DOITERATOR_MOVE_START:
        for (DOIterator* pIterator : m_vIterators)
            if (pIterator) pIterator->GotoStart();
        Recompute();
        return true;
    case DOITERATOR_MOVE_END: m_hCurrent = INVALID_DOHANDLE; return true;
    case DOITERATOR_MOVE_NEXT:
        if (EndReached()) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_END_OF_COLLECTION, 0);
            return false;
        }
        // Each iterator standing at the current handle moves on, which drops duplicates: with 3,5
        // and 3,8 the step from 3 leaves them at 5 and 8, and 5 comes next.
        for (DOIterator* pIterator : m_vIterators)
            while (pIterator && !pIterator->EndReached() && pIterator->GetCurrent() <= m_hCurrent)
                pIterator->Advance(false);
        Recompute();
        return true;
    default: NK_CHECK(false); return false;
    }
}

}  // namespace netkit
