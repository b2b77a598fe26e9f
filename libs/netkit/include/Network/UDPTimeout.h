#pragma once
// A retransmission or keep-alive timer, kept by the transport in a list ordered
// by expiry; and that list.
#include <cstdint>
#include <cstddef>
#include <list>

#include "Utility/RefCount.h"
#include "Utility/Time.h"

namespace netkit {

class UDPEndPoint;

class UDPTimeout : public RefCountedObject {
public:
    // The longest delay a timer is expected to have, in milliseconds.
    static constexpr int32_t MAX_DELAY = 99999;

    // Sequence id 0 is the endpoint's keep-alive timer.
    UDPTimeout(UDPEndPoint* pEndPoint, uint32_t ulSeqId) : m_pEndPoint(pEndPoint), m_ulSeqId(ulSeqId) {}

    // Delays outside 0..99999 ms are traced and used as they are.
    void SetDelay(int32_t lDelay);
    // Expires the delay after now, or after the given time just read.
    void Start();
    void Start(Time tNow) { m_tExpiry = tNow + m_oRTO; }
    // Never while time-outs are disabled.
    bool HasExpired() const;
    bool EarlierThan(const UDPTimeout& other) const { return m_tExpiry < other.m_tExpiry; }

    int32_t GetDelay() const { return m_oRTO; }
    Time GetExpiry() const { return m_tExpiry; }
    UDPEndPoint* GetEndPoint() const { return m_pEndPoint; }
    uint32_t GetSeqId() const { return m_ulSeqId; }

private:
    friend class UDPTimeoutList;

    int32_t m_oRTO = 0;
    Time m_tExpiry;
    UDPEndPoint* m_pEndPoint;
    uint32_t m_ulSeqId;
    // In a list: a timer started for the first time need not be looked for.
    bool m_bFiled = false;
};

// Started timers, earliest first; each holds a reference.
class UDPTimeoutList {
public:
    ~UDPTimeoutList();
    // Files the timer before the first one that does not expire earlier, so a
    // new timer goes ahead of others with the same expiry. A timer is filed
    // once at a time.
    void File(UDPTimeout* pTimeout);
    void Remove(UDPTimeout* pTimeout);
    // The first expired timer, taken out of the list (the caller gets its
    // reference), or null.
    UDPTimeout* PopExpired();
    // Releases every timer.
    void Clear();
    size_t GetSize() const { return m_listTimeouts.size(); }

private:
    std::list<UDPTimeout*> m_listTimeouts;
};

}  // namespace netkit
