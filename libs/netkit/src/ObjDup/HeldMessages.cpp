/*
 * Keeps copies of messages in arrival order until their source becomes known, they are taken back
 * or they are dropped. Hold enforces bounds on the total and on the share of each source; the Take
 * methods hand the messages over and the Drop methods destroy them. The queue, the shares and the
 * totals change together under m_cs, through Add, Remove and TakeAllLocked. The count can also be
 * read without the lock, which lets most calls return early when nothing is held.
 */
#include "ObjDup/HeldMessages.h"

namespace netkit {

namespace {
uint64_t SourceKey(const Message& oMsg) { return oMsg.GetSourceAddress()->GetKey(); }
}  // namespace

bool HeldMessages::Hold(const Message& oMsg, Time tNow)
{
    const InetAddress* pSource = oMsg.GetSourceAddress();
    if (!pSource) return false;
    const uint32_t ulBytes = oMsg.GetBuffer()->GetContentSize();
    ScopedCS lock(m_cs, "HeldMessages::Hold");
    // In 64 bits: what is held again may have passed a bound meanwhile.
    if (m_oHeld.size() >= m_oBounds.ulMessages || uint64_t{m_ulBytes} + ulBytes > m_oBounds.ulBytes) return false;
    // Looked up with find, so that a refused message leaves no empty share behind; HoldsFrom takes
    // the presence of a share as proof of a held message.
    const auto it = m_mapShares.find(pSource->GetKey());
    const Share oShare = it != m_mapShares.end() ? it->second : Share{};
    // The byte bound itself is allowed: with a bound of 1000 and 900 held, 100 more bytes fit and
    // 101 do not.
    if (oShare.ulCount >= m_oBounds.ulSourceMessages || uint64_t{oShare.ulBytes} + ulBytes > m_oBounds.ulSourceBytes)
        return false;
    auto pCopy = std::make_unique<Message>(*oMsg.GetBuffer());
    // Must be set before Add, which reads the source key from the copy.
    pCopy->SetSourceAddress(pSource);
    pCopy->SetReceptionTime(oMsg.GetReceptionTime());
    Add({std::move(pCopy), tNow, ulBytes});
    return true;
}

void HeldMessages::HoldAgain(Held&& oHeld)
{
    ScopedCS lock(m_cs, "HeldMessages::HoldAgain");
    // No bound is checked here, so a message that was already accepted is not lost. It keeps its
    // first reception time and its recorded size.
    Add(std::move(oHeld));
}

// The caller must hold m_cs.
void HeldMessages::Add(Held&& oHeld)
{
    Share& oShare = m_mapShares[SourceKey(*oHeld.pMsg)];
    ++oShare.ulCount;
    oShare.ulBytes += oHeld.ulBytes;
    m_ulBytes += oHeld.ulBytes;
    ++m_ulCount;
    m_oHeld.push_back(std::move(oHeld));
}

// Updates the accounts only; the caller holds m_cs and takes the entry out of m_oHeld itself. The
// message must still be in place, as its source address selects the share.
void HeldMessages::Remove(const Held& oHeld)
{
    const auto it = m_mapShares.find(SourceKey(*oHeld.pMsg));
    if (--it->second.ulCount == 0)
        m_mapShares.erase(it);
    else
        it->second.ulBytes -= oHeld.ulBytes;
    m_ulBytes -= oHeld.ulBytes;
    --m_ulCount;
}

bool HeldMessages::HoldsFrom(const InetAddress& oSource)
{
    if (m_ulCount.load() == 0) return false;
    ScopedCS lock(m_cs, "HeldMessages::HoldsFrom");
    return m_mapShares.count(oSource.GetKey()) != 0;
}

std::vector<std::unique_ptr<Message>> HeldMessages::TakeKnown(const std::function<bool(const InetAddress&)>& isKnown)
{
    std::vector<std::unique_ptr<Message>> vTaken;
    if (m_ulCount.load() == 0) return vTaken;
    ScopedCS lock(m_cs, "HeldMessages::TakeKnown");
    for (auto it = m_oHeld.begin(); it != m_oHeld.end();) {
        // The callback runs with m_cs held, once for each held message, so it should be quick.
        if (!isKnown(*it->pMsg->GetSourceAddress())) {
            ++it;
            continue;
        }
        // Has to come before the move below, which empties pMsg.
        Remove(*it);
        // The taker reads the message from its beginning again.
        it->pMsg->ResetRead();
        vTaken.push_back(std::move(it->pMsg));
        it = m_oHeld.erase(it);
    }
    return vTaken;
}

std::vector<HeldMessages::Held> HeldMessages::TakeAll()
{
    if (m_ulCount.load() == 0) return {};
    ScopedCS lock(m_cs, "HeldMessages::TakeAll");
    return TakeAllLocked();
}

std::vector<HeldMessages::Held> HeldMessages::TakeAllIfExpired(Time tNow)
{
    if (m_ulCount.load() == 0) return {};
    ScopedCS lock(m_cs, "HeldMessages::TakeAllIfExpired");
    // Once the oldest message has expired, all of them are taken, the younger ones included.
    if (!IsExpired(tNow)) return {};
    return TakeAllLocked();
}

std::vector<HeldMessages::Held> HeldMessages::TakeAllLocked()
{
    std::vector<Held> vTaken;
    vTaken.reserve(m_oHeld.size());
    for (Held& oHeld : m_oHeld) {
        oHeld.pMsg->ResetRead();
        vTaken.push_back(std::move(oHeld));
    }
    m_oHeld.clear();
    m_mapShares.clear();
    m_ulBytes = 0;
    m_ulCount = 0;
    return vTaken;
}

bool HeldMessages::IsExpired(Time tNow) const
{
    // In the order they came, so the oldest is first.
    return !m_oHeld.empty() && tNow - m_oHeld.front().tReceived > static_cast<int64_t>(m_oBounds.ulAgeMs);
}

bool HeldMessages::HasExpired(Time tNow)
{
    if (m_ulCount.load() == 0) return false;
    ScopedCS lock(m_cs, "HeldMessages::HasExpired");
    return IsExpired(tNow);
}

uint32_t HeldMessages::DropExpired(Time tNow)
{
    if (m_ulCount.load() == 0) return 0;
    ScopedCS lock(m_cs, "HeldMessages::DropExpired");
    uint32_t ulDropped = 0;
    while (IsExpired(tNow)) {
        Remove(m_oHeld.front());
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
        if (SourceKey(*it->pMsg) != oSource.GetKey()) {
            ++it;
            continue;
        }
        Remove(*it);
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
