/*
 * Steps through a collection, skipping handles that the filter rejects.
 */
#include "ObjDup/DOIterator.h"

#include "ObjDup/DOFilter.h"

namespace netkit {

void DOIterator::GotoStart()
{
    Move(DOITERATOR_MOVE_START);
    // Staying put lets the first element count if it is accepted; otherwise the walk moves on to
    // the first that is.
    Advance(true);
}

void DOIterator::Advance(bool bStay)
{
    if (!bStay) Move(DOITERATOR_MOVE_NEXT);
    while (!EndReached() && m_pFilter) {
        if (m_pFilter->AcceptHandle(GetCurrent())) return;
        Move(DOITERATOR_MOVE_NEXT);
    }
}

// Uses the iterator itself, which is left at the end.
uint32_t DOIterator::Count()
{
    uint32_t ulCount = 0;
    for (GotoStart(); !EndReached(); Advance(false)) ++ulCount;
    return ulCount;
}

}  // namespace netkit
