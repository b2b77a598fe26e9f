#include "ObjDup/HeldMessages.h"

namespace netkit {

bool HeldMessages::Hold(const Message& oMsg, Time tNow)
{
    const InetAddress* pSource = oMsg.GetSourceAddress();
    if (!pSource) return false;
    const uint32_t ulBytes = oMsg.GetBuffer()->GetContentSize();
    ScopedCS lock(m_cs, "HeldMessages::Hold");
    if (m_oHeld.size() >= MAX_MESSAGES || ulBytes > MAX_BYTES - m_ulBytes) return false;
    auto pCopy = std::make_unique<Message>(*oMsg.GetBuffer());
    pCopy->SetSourceAddress(pSource);
    pCopy->SetReceptionTime(oMsg.GetReceptionTime());
    m_oHeld.push_back({std::move(pCopy), tNow, ulBytes});
    m_ulBytes += ulBytes;
    ++m_ulCount;
    return true;
}

bool HeldMessages::HoldsFrom(const InetAddress& oSource)
{
    if (m_ulCount.load() == 0) return false;
    ScopedCS lock(m_cs, "HeldMessages::HoldsFrom");
    for (const Held& oHeld : m_oHeld)
        if (oHeld.pMsg->GetSourceAddress()->GetKey() == oSource.GetKey()) return true;
    return false;
}

std::vector<std::unique_ptr<Message>> HeldMessages::TakeKnown(const std::function<bool(const InetAddress&)>& isKnown)
{
    std::vector<std::unique_ptr<Message>> vTaken;
    if (m_ulCount.load() == 0) return vTaken;
    ScopedCS lock(m_cs, "HeldMessages::TakeKnown");
    for (auto it = m_oHeld.begin(); it != m_oHeld.end();) {
        if (!isKnown(*it->pMsg->GetSourceAddress())) {
            ++it;
            continue;
        }
        it->pMsg->ResetRead();
        vTaken.push_back(std::move(it->pMsg));
        m_ulBytes -= it->ulBytes;
        --m_ulCount;
        it = m_oHeld.erase(it);
    }
    return vTaken;
}

uint32_t HeldMessages::DropExpired(Time tNow)
{
    if (m_ulCount.load() == 0) return 0;
    ScopedCS lock(m_cs, "HeldMessages::DropExpired");
    uint32_t ulDropped = 0;
    // In the order they came, so the oldest are first.
    while (!m_oHeld.empty() && tNow - m_oHeld.front().tReceived > static_cast<int64_t>(MAX_AGE_MS)) {
        m_ulBytes -= m_oHeld.front().ulBytes;
        --m_ulCount;
        m_oHeld.pop_front();
        ++ulDropped;
    }
    return ulDropped;
}

uint32_t HeldMessages::DropFrom(const InetAddress& oSource)
{
    if (m_ulCount.load() == 0) return 0;
    ScopedCS lock(m_cs, "HeldMessages::DropFrom");
    uint32_t ulDropped = 0;
    for (auto it = m_oHeld.begin(); it != m_oHeld.end();) {
        if (it->pMsg->GetSourceAddress()->GetKey() != oSource.GetKey()) {
            ++it;
            continue;
        }
        m_ulBytes -= it->ulBytes;
        --m_ulCount;
        it = m_oHeld.erase(it);
        ++ulDropped;
    }
    return ulDropped;
}

uint32_t HeldMessages::GetBytes()
{
    ScopedCS lock(m_cs, "HeldMessages::GetBytes");
    return m_ulBytes;
}

}  // namespace netkit
