/*
 * Keeps all initialised well-known handles in one global linked list and gives each an object ID
 * from a reserved range. Queries walk that list to recognise a handle or to check that a store
 * holds every object. No lock guards the list here.
 */
#include "ObjDup/WKHandle.h"

#include "DC/IDGenerator.h"
#include "ObjDup/DOControl.h"
#include "ObjDup/DOStoreBase.h"
#include "Utility/Platform.h"

namespace netkit {

namespace {
WKHandle* g_pFirstWKHandle = nullptr;
IDGenerator g_oWellKnownIDs;
}  // namespace

WKHandle::WKHandle(uint32_t ulClassID) { Init(ulClassID); }

void WKHandle::Init(uint32_t ulClassID)
{
    // An empty list marks the first Init, or the first after ResetAll, so this test must come
    // before the handle is linked in.
    if (!g_pFirstWKHandle) g_oWellKnownIDs.SetRange(FIRST_ID, LAST_ID);
    NK_CHECK(!m_bInitialized);
    if (m_bInitialized) return;
    m_pNext = g_pFirstWKHandle;
    g_pFirstWKHandle = this;
    m_bInitialized = true;
    m_hDO.SetClassID(ulClassID);
    uint32_t ulID = 0;
    if (!g_oWellKnownIDs.AllocateOne(ulID)) NK_CHECK(false);
    m_hDO.SetObjectID(ulID);
}

bool WKHandle::IsWellKnown(DOHandle hDO)
{
    for (const WKHandle* p = g_pFirstWKHandle; p; p = p->m_pNext)
        if (p->m_hDO == hDO) return true;
    return false;
}

// True for an empty list even without a store; with any handle listed, a null store gives false.
bool WKHandle::AllCreated(DOStoreBase* pStore)
{
    for (const WKHandle* p = g_pFirstWKHandle; p; p = p->m_pNext)
        if (!pStore || !pStore->Lookup(p->m_hDO)) return false;
    return true;
}

bool WKHandle::AtLeastOneCreated()
{
    DOStoreBase* pStore = DOStoreBase::GetInstance();
    if (!pStore) return false;
    DOControl* pCore = pStore->GetCoreControl();
    DOControl* pUser = pStore->GetUserControl();
    return (pCore && pCore->AtLeastOneWKCreated()) || (pUser && pUser->AtLeastOneWKCreated());
}

void WKHandle::ResetAll()
{
    for (WKHandle* p = g_pFirstWKHandle; p;) {
        // Saved first, because the link is cleared below so that the handle can be initialised
        // again.
        WKHandle* pNext = p->m_pNext;
        p->m_bInitialized = false;
        p->m_bCreated = false;
        p->m_pNext = nullptr;
        p = pNext;
    }
    g_pFirstWKHandle = nullptr;
}

}  // namespace netkit
