/*
 * Ties an overlapped operation to an optional event, so that its completion and Set or Reset act
 * on the same one.
 */
#include "Network/AsyncIOContext.h"

namespace netkit {

void AsyncIOContext::SetEvent(Event* pEvent)
{
    m_pEvent = pEvent;
    m_oOverlapped.hEvent = pEvent ? pEvent->GetHandle() : nullptr;
}

void AsyncIOContext::Set()
{
    if (m_pEvent) m_pEvent->Set();
}

void AsyncIOContext::Reset()
{
    if (m_pEvent) m_pEvent->Reset();
}

}  // namespace netkit
