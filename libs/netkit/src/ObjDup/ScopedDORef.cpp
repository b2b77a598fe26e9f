/*
 * Holds a counted reference to a store's object for the length of a scope. The lookup may fail,
 * also when no handle can be read from the message, so users must test the pointer first.
 */
#include "ObjDup/ScopedDORef.h"

#include "Network/Message.h"
#include "ObjDup/DOControl.h"
#include "ObjDup/DOStoreBase.h"
#include "Utility/Platform.h"

namespace netkit {

ScopedDORef::ScopedDORef(DOStoreBase* pStore, DOHandle hDO) : m_pStore(pStore), m_hDO(hDO)
{
    NK_CHECK(pStore!=NULL);
    Take();
}

ScopedDORef::ScopedDORef(DOStoreBase* pStore, Message& oMessage) : m_pStore(pStore)
{
    NK_CHECK(pStore!=NULL);
    if (m_hDO.Read(oMessage)) Take();
}

ScopedDORef::ScopedDORef(DOControl* pControl, DOHandle hDO) : ScopedDORef(pControl ? pControl->GetDOS() : nullptr, hDO) {}

ScopedDORef::~ScopedDORef() { Release(); }

void ScopedDORef::Take()
{
    if (m_pStore) m_pDO = m_pStore->AddReference(m_hDO);
}

bool ScopedDORef::Release()
{
    // The pointer is cleared only after a successful release, so a repeated call returns false
    // without releasing twice.
    if (!m_pDO || !m_pStore->ReleaseReference(m_hDO)) return false;
    m_pDO = nullptr;
    return true;
}

}  // namespace netkit
