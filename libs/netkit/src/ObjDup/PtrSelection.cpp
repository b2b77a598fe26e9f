/*
 * Keeps a chosen subset of a store's objects, registered with that store from construction to
 * destruction, so the store must outlive it.
 */
#include "ObjDup/PtrSelection.h"

#include "ObjDup/DOStoreBase.h"
#include "Utility/Platform.h"

namespace netkit {

PtrSelection::PtrSelection(DOStoreBase* pStore) : m_pStore(pStore) { m_pStore->RegisterSelection(this); }

PtrSelection::~PtrSelection()
{
    RemoveAllKeys();
    m_pStore->UnregisterSelection(this);
    NK_CHECK(m_listCurrentIterators.size()==0);
}

bool PtrSelection::Insert(DOHandle hDO)
{
    // The pointer comes from the store, so a handle unknown there cannot be selected.
    DuplicatedObject* pDO = m_pStore->Lookup(hDO);
    if (!pDO) return false;
    return Store<DuplicatedObject>::Insert(hDO, pDO);
}

bool PtrSelection::Remove(DOHandle hDO) { return RemoveKeyStepping(hDO); }

bool PtrSelection::Contains(DOHandle hDO)
{
    ScopedCS lock(m_cs, "PtrSelection::Contains");
    return m_map.count(hDO) != 0;
}

}  // namespace netkit
