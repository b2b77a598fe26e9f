/*
 * Sorts objects into one PtrSelection per property value, so that an object's property is the
 * index of the selection holding it. Init must come first and works once; after that, objects are
 * added with a property and moved between selections. An object is meant to be in one selection at
 * most.
 */
#include "ObjDup/SelectionByProperty.h"

#include "ObjDup/DuplicatedObject.h"
#include "ObjDup/PtrSelection.h"
#include "Utility/Platform.h"

namespace netkit {

SelectionByProperty::~SelectionByProperty()
{
    if (!m_ppSelection) return;
    NK_CHECK(m_ulNbProperties>0);
    // Each selection unregisters from the store as it is deleted, so the store must still exist
    // here.
    for (uint32_t i = 0; i < m_ulNbProperties; ++i) delete m_ppSelection[i];
    delete[] m_ppSelection;
}

void SelectionByProperty::Init(uint32_t ulNbProperties, DOStoreBase* pStore)
{
    NK_CHECK(!m_ppSelection);
    NK_CHECK(ulNbProperties>0);
    if (m_ppSelection || ulNbProperties == 0) return;
    m_ppSelection = new PtrSelection*[ulNbProperties];
    for (uint32_t i = 0; i < ulNbProperties; ++i) m_ppSelection[i] = new PtrSelection(pStore);
    m_ulNbProperties = ulNbProperties;
}

PtrSelection* SelectionByProperty::GetSelection(uint32_t ulProperty) const
{
    NK_CHECK(ulProperty<m_ulNbProperties);
    return ulProperty < m_ulNbProperties ? m_ppSelection[ulProperty] : nullptr;
}

// Searches the selections in index order, so the cost grows with the number of properties and the
// lowest matching index wins.
uint32_t SelectionByProperty::GetProperty(DOHandle hDO) const
{
    for (uint32_t i = 0; i < m_ulNbProperties; ++i)
        if (m_ppSelection[i]->Contains(hDO)) return i;
    return PROPERTY_NONE;
}

bool SelectionByProperty::HasProperty(DOHandle hDO) const { return GetProperty(hDO) != PROPERTY_NONE; }

bool SelectionByProperty::AddObject(DOHandle hDO, uint32_t ulProperty)
{
    NK_CHECK(!HasProperty(hDO));
    PtrSelection* pSelection = GetSelection(ulProperty);
    if (pSelection && pSelection->Insert(hDO)) return true;
    SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0);
    return false;
}

bool SelectionByProperty::ChangeProperty(DOHandle hDO, uint32_t ulSpecifiedPreviousProperty, uint32_t ulNewProperty)
{
    uint32_t ulPrevious = ulSpecifiedPreviousProperty;
    if (ulSpecifiedPreviousProperty != PROPERTY_UNKNOWN) {
        NK_CHECK(GetProperty(hDO)==ulSpecifiedPreviousProperty);
    } else {
        NK_CHECK(HasProperty(hDO));
        ulPrevious = GetProperty(hDO);
    }
    NK_CHECK(ulPrevious!=PROPERTY_UNKNOWN);
    NK_CHECK(ulPrevious!=PROPERTY_NONE);
    if (ulPrevious == ulNewProperty) return true;
    PtrSelection* pFrom = ulPrevious < m_ulNbProperties ? m_ppSelection[ulPrevious] : nullptr;
    PtrSelection* pTo = GetSelection(ulNewProperty);
    // Both selections are checked before the removal. With 3 properties, a move from 0 to 5 finds
    // no target and fails while the object stays in selection 0.
    if (!pFrom || !pTo || !pFrom->Remove(hDO) || !pTo->Insert(hDO)) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0);
        return false;
    }
    return true;
}

}  // namespace netkit
