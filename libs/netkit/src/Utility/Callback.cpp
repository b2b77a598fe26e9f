/*
 * Binds function pointers to a context and keeps a chain of such callbacks under increasing ids,
 * with one lock guarding registration, removal and firing.
 */
#include "Utility/Callback.h"

#include "Utility/Platform.h"

namespace netkit {

uint32_t Callback::Call(void* pArgument) const
{
    NK_CHECK(m_pfCallback!=NULL);
    return m_pfCallback ? m_pfCallback(pArgument, m_pContext) : 0;
}

uint32_t CallbackChain::Register(CallbackFunction pfCallback, void* pContext)
{
    ScopedCS lock(m_cs, "CallbackChain::Register");
    // An id is not handed out again after Unregister, so an old id does not hit a newer callback.
    const uint32_t ulId = m_ulNextId++;
    m_mapCB.emplace(ulId, std::make_unique<Callback>(pfCallback, pContext));
    return ulId;
}

void CallbackChain::Unregister(uint32_t ulId)
{
    ScopedCS lock(m_cs, "CallbackChain::Unregister");
    auto it = m_mapCB.find(ulId);
    NK_CHECK(it!=m_mapCB.end());
    if (it != m_mapCB.end()) m_mapCB.erase(it);
}

void CallbackChain::Fire(void* pArgument)
{
    ScopedCS lock(m_cs, "CallbackChain::Fire");
    // The lock is held throughout, so Unregister on another thread returns only after a running
    // Fire has finished.
    for (const auto& [ulId, pCallback] : m_mapCB) pCallback->Call(pArgument);
}

const char* TraceEvent(uint32_t ulEvent)
{
    switch (ulEvent) {
    case 0: return "begin operation";
    case 1: return "end operation";
    case 2: return "begin operation denial";
    case 3: return "end operation denial";
    default:
        NK_CHECK(false);
        return "invalid event";
    }
}

}  // namespace netkit
