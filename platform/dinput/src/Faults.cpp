/*
 * Lets tests make named calls fail: failNext records a result and a count under a method name, and
 * StagedFailure hands the result out and counts down until the entry is used up. Both share one
 * table under its lock, while the atomic flag lets a call return without locking when nothing is
 * staged.
 */
#include "Faults.h"

#include "dinput/DInputTesting.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

struct Staged {
    HRESULT result;
    int times;
};

struct FaultTable {
    std::mutex lock;
    std::map<std::string, Staged, std::less<>> staged;
    std::atomic<bool> any{false};  // keeps the unstaged path to one load
};

FaultTable& faults()
{
    static FaultTable table;
    return table;
}

} // namespace

namespace dinput {

bool StagedFailure(const char* method, HRESULT* result)
{
    FaultTable& t = faults();
    if (!t.any.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.staged.find(std::string_view(method));
    if (it == t.staged.end()) return false;
    *result = it->second.result;
    // With times = 2 the second failing call removes the entry, so the third call runs normally.
    if (--it->second.times <= 0) t.staged.erase(it);
    t.any.store(!t.staged.empty(), std::memory_order_release);
    return true;
}

} // namespace dinput

namespace dinputtest {

void failNext(const std::string& method, HRESULT hr, int times)
{
    if (times <= 0) return;
    FaultTable& t = faults();
    std::lock_guard<std::mutex> hold(t.lock);
    // Staging a method again replaces its earlier result and count.
    t.staged[method] = Staged{hr, times};
    t.any.store(true, std::memory_order_release);
}

void reset()
{
    FaultTable& t = faults();
    std::lock_guard<std::mutex> hold(t.lock);
    t.staged.clear();
    t.any.store(false, std::memory_order_release);
}

} // namespace dinputtest
