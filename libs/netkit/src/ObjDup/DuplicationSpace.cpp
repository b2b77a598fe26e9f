/*
 * Builds iterators over the members of an object's duplication spaces and keeps the per-context
 * table that maps space IDs to spaces. The table asks an object for its space IDs, looks each one
 * up and combines the iterators those spaces create into a single one. Creating that set iterator
 * takes the DuplicationSetUpdate read lock and releasing it gives the lock back, so each one must
 * go through ReleaseDuplicationSetIterator exactly once. The table holds plain pointers and does
 * not delete the spaces.
 */
#include "ObjDup/DuplicationSpace.h"

#include <vector>

#include "ObjDup/DOStoreBase.h"
#include "ObjDup/DuplicatedObject.h"
#include "ObjDup/GroupIterator.h"
#include "ObjDup/MultipleIteratorsIterator.h"
#include "ObjDup/Operation.h"
#include "Utility/InstanceTable.h"
#include "Utility/Platform.h"
#include "Utility/ReadWriteLock.h"

namespace netkit {

namespace {
// The space IDs a duplication-set iterator was built from.
struct SpaceIDs {
    // Slot i of the combined iterator belongs to vulSpaces[i], which is how the release finds the
    // space again.
    std::vector<uint32_t> vulSpaces;
};
}  // namespace

void GroupDuplicationSpace::SetStationGroup(DOHandle hStationGroup)
{
    // The group can be set only once: it must be unset before the call and valid after it.
    NK_CHECK(m_hStationGroup==INVALID_DOHANDLE);
    m_hStationGroup = hStationGroup;
    NK_CHECK(m_hStationGroup!=INVALID_DOHANDLE);
}

DOIterator* GroupDuplicationSpace::CreateIterator(DuplicatedObject*)
{
    DOStoreBase* pStore = DOStoreBase::GetInstance();
    if (m_hStationGroup == INVALID_DOHANDLE || !pStore) return nullptr;
    {
        // This reference serves only to test that the group can be reached; GroupIterator then
        // holds a reference of its own.
        RefTemplate<DOGroup> refGroup(pStore, m_hStationGroup);
        if (!refGroup.GetDOPtr()) return nullptr;
    }
    // Without sorted mode the iterator does not skip repeated members.
    auto* pIterator = new GroupIterator(pStore, m_hStationGroup, false);
    if (pIterator->IsValid()) return pIterator;
    delete pIterator;
    return nullptr;
}

void GroupDuplicationSpace::ReleaseIterator(DOIterator* pIt)
{
    NK_CHECK(pIt!=NULL);
    delete pIt;
}

DuplicationSpaceTable::DuplicationSpaceTable() : m_icContext(PseudoSingleton::GetCurrentContext())
{
    // The destructor clears the slot only if this succeeded, and uses the saved context, as
    // another one may be current by then.
    m_bRegistered = InstanceTable::GetInstance().SetInstance(this, INSTANCE_KIND, m_icContext);
}

DuplicationSpaceTable::~DuplicationSpaceTable()
{
    NK_CHECK(m_mapDS.size()==0);
    if (m_bRegistered) InstanceTable::GetInstance().ClearInstance(this, INSTANCE_KIND, m_icContext);
}

DuplicationSpaceTable* DuplicationSpaceTable::GetInstance()
{
    void* pInstance = InstanceTable::GetInstance().GetInstance(INSTANCE_KIND, PseudoSingleton::GetCurrentContext());
    return pInstance == INVALID_INSTANCE ? nullptr : static_cast<DuplicationSpaceTable*>(pInstance);
}

void DuplicationSpaceTable::Unregister(uint32_t ulSpaceID)
{
    auto it = m_mapDS.find(ulSpaceID);
    NK_CHECK(it!=m_mapDS.end());
    if (it != m_mapDS.end()) m_mapDS.erase(it);
}

DuplicationSpace* DuplicationSpaceTable::GetDuplicationSpace(uint32_t ulSpaceID)
{
    auto it = m_mapDS.find(ulSpaceID);
    NK_CHECK(it!=m_mapDS.end());
    return it == m_mapDS.end() ? nullptr : it->second;
}

MultipleIteratorsIterator* DuplicationSpaceTable::CreateDuplicationSetIterator(DuplicatedObject* pDO)
{
    DuplicationSetUpdate::GetClassLock().BeginRead();
    const uint32_t uiNbDuplicationSpaces = pDO->GetNbDuplicationSpaces();
    auto* pIDs = new SpaceIDs{std::vector<uint32_t>(uiNbDuplicationSpaces)};
    uint32_t uiCurrentIndex = 0;
    if (uiNbDuplicationSpaces > 0) pDO->GetDuplicationSpaces(pIDs->vulSpaces.data(), uiCurrentIndex);
    NK_CHECK(uiCurrentIndex==uiNbDuplicationSpaces);
    auto* pIterator = new MultipleIteratorsIterator(static_cast<int32_t>(uiNbDuplicationSpaces));
    for (uint32_t i = 0; i < uiNbDuplicationSpaces; ++i) {
        DuplicationSpace* pDS = GetDuplicationSpace(pIDs->vulSpaces[i]);
        NK_CHECK(pDS!=NULL);
        // A space that is unknown or yields no iterator leaves its slot empty instead of shifting
        // the others: with IDs 7 and 9 and nothing from 7, slot 1 still matches 9.
        if (!pDS) continue;
        if (DOIterator* pSpaceIterator = pDS->CreateIterator(pDO))
            pIterator->SetIterator(static_cast<int32_t>(i), pSpaceIterator, false);
    }
    pIterator->SetUserData(pIDs);
    pIterator->GotoStart();
    return pIterator;
}

void DuplicationSpaceTable::ReleaseDuplicationSetIterator(MultipleIteratorsIterator* pIterator)
{
    auto* pIDs = static_cast<SpaceIDs*>(pIterator->GetUserData());
    for (int32_t i = 0; pIDs && i < pIterator->GetNbIterators(); ++i) {
        DOIterator* pSpaceIterator = pIterator->GetIterator(i);
        if (!pSpaceIterator) continue;
        // Each iterator goes back to the space that created it, since the space decides how it is
        // freed.
        auto it = m_mapDS.find(pIDs->vulSpaces[static_cast<size_t>(i)]);
        if (it != m_mapDS.end()) it->second->ReleaseIterator(pSpaceIterator);
    }
    delete pIDs;
    delete pIterator;
    // The lock is given up last, so the lookups and deletions above still run under it.
    DuplicationSetUpdate::GetClassLock().EndRead();
}

}  // namespace netkit
