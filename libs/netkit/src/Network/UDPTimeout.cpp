#include "Network/UDPTimeout.h"

#include <algorithm>

#include "Network/NetworkSubsystem.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"

namespace netkit {

void UDPTimeout::SetDelay(int32_t lDelay)
{
    m_oRTO = lDelay;
    NK_CHECK((m_oRTO >= 0) && (m_oRTO < 100000));
}

void UDPTimeout::Start() { m_tExpiry = LocalClock::Now() + m_oRTO; }

bool UDPTimeout::HasExpired() const
{
    return NetworkSubsystem::AreTimeoutsEnabled() && m_tExpiry < LocalClock::Now();
}

UDPTimeoutList::~UDPTimeoutList() { Clear(); }

void UDPTimeoutList::Clear()
{
    for (UDPTimeout* pTimeout : m_listTimeouts) pTimeout->Release();
    m_listTimeouts.clear();
}

void UDPTimeoutList::File(UDPTimeout* pTimeout)
{
    pTimeout->AddRef();
    auto it = std::find_if(m_listTimeouts.begin(), m_listTimeouts.end(),
                           [&](const UDPTimeout* pOther) { return !pOther->EarlierThan(*pTimeout); });
    m_listTimeouts.insert(it, pTimeout);
}

void UDPTimeoutList::Remove(UDPTimeout* pTimeout)
{
    auto it = std::find(m_listTimeouts.begin(), m_listTimeouts.end(), pTimeout);
    if (it == m_listTimeouts.end()) return;
    m_listTimeouts.erase(it);
    pTimeout->Release();
}

UDPTimeout* UDPTimeoutList::PopExpired()
{
    if (m_listTimeouts.empty() || !m_listTimeouts.front()->HasExpired()) return nullptr;
    UDPTimeout* pTimeout = m_listTimeouts.front();
    m_listTimeouts.pop_front();
    return pTimeout;
}

}  // namespace netkit
