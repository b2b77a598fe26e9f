#pragma once
// An iterator over one selection. Iteration is not a snapshot: an entry
// inserted ahead is visited, a removed one skipped, and the entry under the
// iterator cannot be removed until the iterator moves on.
#include "ObjDup/DOIterator.h"
#include "ObjDup/DuplicatedObject.h"
#include "Utility/Iterator.h"
#include "Utility/Store.h"

namespace netkit {

class GenericSelectionIterator : public DOIterator {
public:
    GenericSelectionIterator();
    GenericSelectionIterator(Store<DuplicatedObject>& oSelection, DOFilter* pFilter);
    GenericSelectionIterator(const GenericSelectionIterator& other);
    ~GenericSelectionIterator() override = default;

    DOHandle GetCurrent() override;
    bool EndReached() override { return m_itSelection.EndReached(); }
    bool IsSorted() override { return true; }
    bool Move(uint32_t ulWhere) override;
    // The object under the iterator, null at the end.
    DuplicatedObject* GetCurrentObject() { return m_itSelection.GetItem(); }

private:
    StoreIterator<DuplicatedObject> m_itSelection;
};

}  // namespace netkit
