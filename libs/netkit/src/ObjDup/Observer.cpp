/*
 * Keeps one registered observer ID, guarded together with its flag by m_cs. Callers must go by
 * what GetObserver returns, since Unregister only clears the flag and leaves the old ID in place.
 */
#include "ObjDup/Observer.h"

#include "Utility/Platform.h"

namespace netkit {

void Observer::Bind(DOStoreBase* pStore)
{
    NK_CHECK(!m_pDOS);
    m_pDOS = pStore;
}

void Observer::Register(uint32_t ulObserver)
{
    ScopedCS lock(m_cs, "Observer::Register");
    NK_CHECK(!m_bObserverRegistered);
    m_ulObserver = ulObserver;
    m_bObserverRegistered = true;
}

void Observer::Unregister()
{
    ScopedCS lock(m_cs, "Observer::Unregister");
    m_bObserverRegistered = false;
}

bool Observer::GetObserver(uint32_t* pulObserver)
{
    ScopedCS lock(m_cs, "Observer::GetObserver");
    if (!m_bObserverRegistered) return false;
    if (pulObserver) *pulObserver = m_ulObserver;
    return true;
}

}  // namespace netkit
