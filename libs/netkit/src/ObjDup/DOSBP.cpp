/*
 * Owns the two property selections of a store, which exist only after Init.
 */
#include "ObjDup/DOSBP.h"

#include "Utility/Platform.h"

namespace netkit {

DOSBP::~DOSBP()
{
    delete m_apSelections[1];
    delete m_apSelections[0];
}

void DOSBP::Init(DOStoreBase* pStore)
{
    for (SelectionByProperty*& pSelection : m_apSelections) {
        pSelection = new SelectionByProperty();
        pSelection->Init(2, pStore);
    }
}

SelectionByProperty* DOSBP::GetSelectionByProperty(uint32_t ulProperty)
{
    // Valid properties are 0 and 1; others give null, which the store's property methods turn into
    // a failure.
    if (ulProperty < 2) return m_apSelections[ulProperty];
    NK_CHECK(false);
    return nullptr;
}

}  // namespace netkit
