#pragma once
// The trace line of an event that may come in floods (messages refused from
// outside the session, datagrams that do not decode): each event is counted,
// and the line goes out at most once a second, with the count since the last
// line. The first event's line goes at once; what is counted after the last
// line goes out with the next event past the second, or when the owner asks.
// Events of a kind whose details differ (who sent, about what) keep the first
// one's details on its line, so that a reader learns them once a second.
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace netkit {

class CountedTrace {
public:
    static constexpr std::chrono::milliseconds PERIOD{1000};

    // The line reads "<what>: <count>", or with details "<what>: <count>,
    // the first: <details>".
    CountedTrace(uint32_t ulCategory, std::string what) : m_ulCategory(ulCategory), m_what(std::move(what)) {}
    ~CountedTrace() { Flush(); }
    CountedTrace(const CountedTrace&) = delete;
    CountedTrace& operator=(const CountedTrace&) = delete;

    void Count(uint32_t ulEvents = 1);
    // Counts one event whose details, formatted as by printf, go on the line
    // when it is the first counted since the last line (formatted only then).
    void CountDetailed(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
    // Writes what was counted since the last line once a second has passed
    // since it: for an owner that looks in regularly.
    void WriteIfDue() { Take(false); }
    // Writes what was counted since the last line, if anything.
    void Flush() { Take(true); }
    // Every event counted so far.
    uint64_t GetTotal() const { return m_ullTotal.load(std::memory_order_relaxed); }

private:
    // Counts under the lock; the details of the first event since the last
    // line are kept, when there are any.
    void Add(uint32_t ulEvents, const char* szFormat, va_list* pArgs);
    void Take(bool bNow);

    const uint32_t m_ulCategory;
    const std::string m_what;
    std::atomic<uint64_t> m_ullTotal{0};
    std::mutex m_mutex;
    uint32_t m_ulPending = 0;
    std::string m_first;
    bool m_bWritten = false;
    std::chrono::steady_clock::time_point m_tLastLine;
};

}  // namespace netkit
