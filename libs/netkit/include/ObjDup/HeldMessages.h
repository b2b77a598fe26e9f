#pragma once
// Received messages that wait, in the order they came, for something this
// store does not know yet: the joining of the station they came from, or the
// failure of their object's master. A hold is bounded in number, bytes and
// age, in total and for each sending address, so that one sender cannot keep
// another's messages out; what passes a bound is not held.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Network/InetAddress.h"
#include "Network/Message.h"
#include "Utility/CriticalSection.h"
#include "Utility/Time.h"

namespace netkit {

class HeldMessages {
public:
    // The bounds of messages from a station not yet joined: a quarter of
    // them for each address.
    static constexpr uint32_t MAX_MESSAGES = 1024;
    static constexpr uint32_t MAX_BYTES = 1024 * 1024;
    static constexpr uint32_t MAX_AGE_MS = 5000;
    static constexpr uint32_t SHARES_PER_SOURCE = 4;

    struct Bounds {
        uint32_t ulMessages;
        uint32_t ulBytes;
        uint32_t ulAgeMs;
        uint32_t ulSourceMessages;
        uint32_t ulSourceBytes;
    };
    static constexpr Bounds JOIN_BOUNDS{MAX_MESSAGES, MAX_BYTES, MAX_AGE_MS, MAX_MESSAGES / SHARES_PER_SOURCE,
                                        MAX_BYTES / SHARES_PER_SOURCE};

    // A message taken out with the time it was first held, to hold it again
    // as it was.
    struct Held {
        std::unique_ptr<Message> pMsg;
        Time tReceived;
        uint32_t ulBytes;
    };

    explicit HeldMessages(const Bounds& oBounds = JOIN_BOUNDS) : m_oBounds(oBounds) {}

    const Bounds& GetBounds() const { return m_oBounds; }
    // A received message keeps its source; the copy shares its bytes.
    // False, holding nothing, when it would pass a bound.
    bool Hold(const Message& oMsg, Time tNow);
    // Holds again, at its turn behind those held now, a message taken out;
    // it was within the bounds when it came.
    void HoldAgain(Held&& oHeld);
    // Whether a message from the address is waiting: a later one waits
    // behind it, so that a station's messages are read in order.
    bool HoldsFrom(const InetAddress& oSource);
    // Takes out, in the order they came, the messages whose source the
    // predicate accepts, each read from its first field again.
    std::vector<std::unique_ptr<Message>> TakeKnown(const std::function<bool(const InetAddress&)>& isKnown);
    // Takes out every message, in the order they came, each read from its
    // first field again; TakeAllIfExpired only once the oldest is past its age.
    std::vector<Held> TakeAll();
    std::vector<Held> TakeAllIfExpired(Time tNow);
    // Whether the oldest message is past its age.
    bool HasExpired(Time tNow);
    // Drops the messages past their age; how many.
    uint32_t DropExpired(Time tNow);
    // Drops the messages of the address; how many.
    uint32_t DropFrom(const InetAddress& oSource);
    uint32_t GetCount() const { return m_ulCount.load(); }
    uint32_t GetBytes();

private:
    struct Share {
        uint32_t ulCount = 0;
        uint32_t ulBytes = 0;
    };
    // Under the lock.
    bool IsExpired(Time tNow) const;
    void Add(Held&& oHeld);
    void Remove(const Held& oHeld);
    std::vector<Held> TakeAllLocked();

    const Bounds m_oBounds;
    std::deque<Held> m_oHeld;
    // What each sending address has held, by its key.
    std::unordered_map<uint64_t, Share> m_mapShares;
    uint32_t m_ulBytes = 0;
    std::atomic<uint32_t> m_ulCount{0};
    CriticalSection m_cs;
};

}  // namespace netkit
