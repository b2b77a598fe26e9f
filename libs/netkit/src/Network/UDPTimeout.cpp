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
    for (UDPTimeout* pTimeout : m_listTimeouts) {
        pTimeout->m_bFiled = false;
        pTimeout->Release();
    }
    m_listTimeouts.clear();
}

void UDPTimeoutList::File(UDPTimeout* pTimeout)
{
    pTimeout->AddRef();
    pTimeout->m_bFiled = true;
    // The list is in order of expiry and a new timer mostly expires last: the
    // place after the last one that expires earlier is found from the back,
    // the same place as before the first that does not.
    auto it = std::find_if(m_listTimeouts.rbegin(), m_listTimeouts.rend(),
                           [&](const UDPTimeout* pOther) { return pOther->EarlierThan(*pTimeout); });
    m_listTimeouts.insert(it.base(), pTimeout);
}

void UDPTimeoutList::Remove(UDPTimeout* pTimeout)
{
    if (!pTimeout->m_bFiled) return;
    auto it = std::find(m_listTimeouts.begin(), m_listTimeouts.end(), pTimeout);
    if (it == m_listTimeouts.end()) return;
    m_listTimeouts.erase(it);
    pTimeout->m_bFiled = false;
    pTimeout->Release();
}

UDPTimeout* UDPTimeoutList::PopExpired()
{
    if (m_listTimeouts.empty() || !m_listTimeouts.front()->HasExpired()) return nullptr;
    UDPTimeout* pTimeout = m_listTimeouts.front();
    m_listTimeouts.pop_front();
    pTimeout->m_bFiled = false;
    return pTimeout;
}

}  // namespace netkit
