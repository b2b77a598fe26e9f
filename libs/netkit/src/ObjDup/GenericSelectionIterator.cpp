/*
 * Walks the handles of a selection by passing each move on to a store iterator, whose key at the
 * current position is the handle returned.
 */
#include "ObjDup/GenericSelectionIterator.h"

#include "Utility/Platform.h"

namespace netkit {

GenericSelectionIterator::GenericSelectionIterator() { GotoStart(); }

GenericSelectionIterator::GenericSelectionIterator(Store<DuplicatedObject>& oSelection, DOFilter* pFilter)
    : DOIterator(pFilter), m_itSelection(oSelection)
{
    NK_CHECK(m_itSelection.GetMap()!=NULL);
    GotoStart();
}

GenericSelectionIterator::GenericSelectionIterator(const GenericSelectionIterator& other) : DOIterator(other)
{
    if (other.m_itSelection.GetStore()) m_itSelection.Attach(*other.m_itSelection.GetStore());
    // A copy shares the store but begins at its start, not at the position of the other iterator.
    GotoStart();
}

DOHandle GenericSelectionIterator::GetCurrent()
{
    // At the end there is no key to read, so the caller gets an error and the invalid handle.
    if (EndReached()) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_END_OF_COLLECTION, 0);
        return INVALID_DOHANDLE;
    }
    return m_itSelection.GetKey();
}

bool GenericSelectionIterator::Move(uint32_t ulWhere)
{
    switch (ulWhere) {
    case DOITERATOR_MOVE_START: m_itSelection.Rewind(); return true;
    case DOITERATOR_MOVE_END: m_itSelection.GotoEnd(); return true;
    case DOITERATOR_MOVE_NEXT: return m_itSelection.Advance();
    default: NK_CHECK(false); return true;
    }
}

}  // namespace netkit
