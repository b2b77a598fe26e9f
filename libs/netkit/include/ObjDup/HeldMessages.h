#pragma once
// Messages from an address that no member of the session sends from yet.
// When a station joins, the primary tells the others of it while it already
// talks to them: its first messages may come before the station is known
// here. They wait, in the order they came, until it is, within a bound on
// their number, their bytes and their age; past it they are dropped.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "Network/InetAddress.h"
#include "Network/Message.h"
#include "Utility/CriticalSection.h"
#include "Utility/Time.h"

namespace netkit {

class HeldMessages {
public:
    static constexpr uint32_t MAX_MESSAGES = 1024;
    static constexpr uint32_t MAX_BYTES = 1024 * 1024;
    static constexpr uint32_t MAX_AGE_MS = 5000;

    // A received message keeps its source; the copy shares its bytes.
    // False, holding nothing, when it would pass a bound.
    bool Hold(const Message& oMsg, Time tNow);
    // Whether a message from the address is waiting: a later one waits
    // behind it, so that a station's messages are read in order.
    bool HoldsFrom(const InetAddress& oSource);
    // Takes out, in the order they came, the messages whose source the
    // predicate accepts, each read from its first field again.
    std::vector<std::unique_ptr<Message>> TakeKnown(const std::function<bool(const InetAddress&)>& isKnown);
    // Drops the messages older than MAX_AGE_MS; how many.
    uint32_t DropExpired(Time tNow);
    // Drops the messages of the address; how many.
    uint32_t DropFrom(const InetAddress& oSource);
    uint32_t GetCount() const { return m_ulCount.load(); }
    uint32_t GetBytes();

private:
    struct Held {
        std::unique_ptr<Message> pMsg;
        Time tReceived;
        uint32_t ulBytes;
    };
    std::deque<Held> m_oHeld;
    uint32_t m_ulBytes = 0;
    std::atomic<uint32_t> m_ulCount{0};
    CriticalSection m_cs;
};

}  // namespace netkit
