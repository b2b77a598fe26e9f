/*
 * Keeps a copy of the peer's address and at most one fault callback, which NotifyFault calls with
 * a number. Without a callback a fault passes without effect.
 */
#include "Network/EndPoint.h"

#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {
constexpr uint32_t kConnectionTraces = 8;
// Where unsigned is narrower than a pointer this keeps the low bits, enough for a trace but not to
// find the object again.
unsigned ToTraceWord(const void* pObject) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pObject)); }
}  // namespace

EndPoint::EndPoint(const InetAddress& oPeer) : m_pPeerAddress(std::make_unique<InetAddress>(oPeer)) {}

EndPoint::~EndPoint()
{
    if (m_pFaultCallback) UnregisterFaultCallback();
}

void EndPoint::RegisterFaultCallback(CallbackFunction pfCallback, void* pContext)
{
    NK_TRACE(kConnectionTraces, "Registering fault callback for %x", ToTraceWord(this));
    NK_CHECK(m_pFaultCallback == NULL);
    m_pFaultCallback = std::make_unique<Callback>(pfCallback, pContext);
}

void EndPoint::UnregisterFaultCallback()
{
    NK_TRACE(kConnectionTraces, "Unregistering fault callback for %x", ToTraceWord(this));
    m_pFaultCallback.reset();
}

void EndPoint::NotifyFault(uint32_t ulValue)
{
    // The number itself is cast into the pointer argument, so the callback must cast it back, not
    // dereference it.
    if (m_pFaultCallback) m_pFaultCallback->Call(reinterpret_cast<void*>(static_cast<uintptr_t>(ulValue)));
}

}  // namespace netkit
