#pragma once
// The trace line of an event that may come in floods (messages refused from
// outside the session, datagrams that do not decode): each event is counted,
// and the line goes out at most once a second, with the count since the last
// line. The first event's line goes at once; what is counted after the last
// line goes out with the next event past the second, or when the owner asks.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace netkit {

class CountedTrace {
public:
    static constexpr std::chrono::milliseconds PERIOD{1000};

    // The line reads "<what>: <count>".
    CountedTrace(uint32_t ulCategory, std::string what) : m_ulCategory(ulCategory), m_what(std::move(what)) {}
    ~CountedTrace() { Flush(); }
    CountedTrace(const CountedTrace&) = delete;
    CountedTrace& operator=(const CountedTrace&) = delete;

    void Count(uint32_t ulEvents = 1);
    // Writes what was counted since the last line once a second has passed
    // since it: for an owner that looks in regularly.
    void WriteIfDue() { Take(false); }
    // Writes what was counted since the last line, if anything.
    void Flush() { Take(true); }
    // Every event counted so far.
    uint64_t GetTotal() const { return m_ullTotal.load(std::memory_order_relaxed); }

private:
    void Take(bool bNow);

    const uint32_t m_ulCategory;
    const std::string m_what;
    std::atomic<uint64_t> m_ullTotal{0};
    std::mutex m_mutex;
    uint32_t m_ulPending = 0;
    bool m_bWritten = false;
    std::chrono::steady_clock::time_point m_tLastLine;
};

}  // namespace netkit
