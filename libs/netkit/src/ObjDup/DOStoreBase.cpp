/*
 * Holds the objects by handle, counts their references and keeps the role and deletion selections
 * in step with them. An object stays as long as its count is above 0; the last release takes it
 * out of the selections, then out of the map, and the factory frees it. One store at a time is the
 * process-wide instance.
 */
#include "ObjDup/DOStoreBase.h"

#include <atomic>

#include "ObjDup/DOFactory.h"
#include "ObjDup/PtrSelection.h"
#include "Utility/Platform.h"

namespace netkit {

namespace {
std::atomic<DOStoreBase*> s_pdosUniqueDOSContext{nullptr};

// Every selection of both properties.
template <class F>
void ForEachSelection(DOSBP& oDOSBP, F&& f)
{
    for (uint32_t ulProperty : {PROPERTY_ROLE, PROPERTY_DELETION}) {
        SelectionByProperty* pSBP = oDOSBP.GetSelectionByProperty(ulProperty);
        for (uint32_t ulValue = 0; pSBP && ulValue < pSBP->GetNbProperties(); ++ulValue)
            f(*pSBP->GetSelection(ulValue));
    }
}
}  // namespace

DOStoreBase::DOStoreBase()
{
    DOStoreBase* pNone = nullptr;
    // Takes the slot only if it is empty, so a second store trips the check and leaves the first
    // one registered.
    const bool bUnique = s_pdosUniqueDOSContext.compare_exchange_strong(pNone, this);
    NK_CHECK(bUnique);
    m_oDOSBP.Init(this);
}

DOStoreBase::~DOStoreBase()
{
    // The selections are emptied before the objects go, so that none still refers to a freed
    // object.
    ForEachSelection(m_oDOSBP, [](PtrSelection& oSelection) { oSelection.Clear(); });
    RemoveAllKeys();
    DOStoreBase* pSelf = this;
    // Gives the slot up only if it names this store.
    s_pdosUniqueDOSContext.compare_exchange_strong(pSelf, nullptr);
}

DOStoreBase* DOStoreBase::GetInstance() { return s_pdosUniqueDOSContext.load(); }

DuplicatedObject* DOStoreBase::AddReference(DOHandle hDO)
{
    ScopedCS lock(m_cs, "DOStoreBase::AddReference");
    auto it = m_map.find(hDO);
    // A count of 0 is an object on its way out.
    if (it == m_map.end() || it->second->GetRefCount() == 0) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_ITEM_NOT_FOUND, 0);
        return nullptr;
    }
    it->second->GetRefCountObject().Increment();
    return it->second;
}

bool DOStoreBase::ReleaseReference(DOHandle hDO)
{
    {
        ScopedCS lock(m_cs, "DOStoreBase::ReleaseReference");
        auto it = m_map.find(hDO);
        if (it == m_map.end()) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_ITEM_NOT_FOUND, 0);
            return false;
        }
        RefCount& oCount = it->second->GetRefCountObject();
        oCount.Decrement();
        // The lock is released before the removal below. Another thread may find the entry in
        // between, but AddReference refuses a count of 0, so the object cannot be revived.
        if (oCount.GetRefCount() > 0) return true;
    }
    // Leaves the selections first, so an iteration over masters or duplicas no longer meets an
    // object that is about to be freed.
    ForEachSelection(m_oDOSBP, [&](PtrSelection& oSelection) { oSelection.Remove(hDO); });
    return RemoveKey(hDO, true);
}

uint32_t DOStoreBase::GetProperty(DOHandle hDO, uint32_t ulProperty)
{
    SelectionByProperty* pSBP = m_oDOSBP.GetSelectionByProperty(ulProperty);
    return pSBP ? pSBP->GetProperty(hDO) : PROPERTY_NONE;
}

bool DOStoreBase::SetProperty(DOHandle hDO, uint32_t ulProperty, uint32_t ulValue)
{
    SelectionByProperty* pSBP = m_oDOSBP.GetSelectionByProperty(ulProperty);
    if (!pSBP) return false;
    // An object without a value is added. Otherwise PROPERTY_UNKNOWN stands in for the old value,
    // which this caller does not have to name, unlike one of ChangeProperty.
    if (!pSBP->HasProperty(hDO)) return pSBP->AddObject(hDO, ulValue);
    return pSBP->ChangeProperty(hDO, PROPERTY_UNKNOWN, ulValue);
}

bool DOStoreBase::ChangeProperty(DOHandle hDO, uint32_t ulProperty, uint32_t ulOldValue, uint32_t ulNewValue)
{
    SelectionByProperty* pSBP = m_oDOSBP.GetSelectionByProperty(ulProperty);
    return pSBP && pSBP->ChangeProperty(hDO, ulOldValue, ulNewValue);
}

void DOStoreBase::OnRemove(Entry& entry) { DOFactory::DeleteDO(entry.second); }

}  // namespace netkit
