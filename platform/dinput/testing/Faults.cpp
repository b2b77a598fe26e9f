// The staged failures of DInputTesting.h, answered through the layer's test
// hooks, which this file installs as the program starts.
#include "TestHooks.h"
#include "dinput/DInputTesting.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

struct Staged {
    HRESULT result;
    int times;
};

class FaultTable final : public dinput::TestHooks {
public:
    FaultTable() { dinput::gTestHooks = this; }
    ~FaultTable() { dinput::gTestHooks = nullptr; }

    bool Fail(const char* method, HRESULT* result) override
    {
        if (!any.load(std::memory_order_acquire)) return false;
        std::lock_guard<std::mutex> hold(lock);
        auto it = staged.find(std::string_view(method));
        if (it == staged.end()) return false;
        *result = it->second.result;
        if (--it->second.times <= 0) staged.erase(it);
        any.store(!staged.empty(), std::memory_order_release);
        return true;
    }

    std::mutex lock;
    std::map<std::string, Staged, std::less<>> staged;
    std::atomic<bool> any{false};  // keeps the unstaged path to one load
};

FaultTable gFaults;

} // namespace

namespace dinputtest {

void failNext(const std::string& method, HRESULT hr, int times)
{
    if (times <= 0) return;
    std::lock_guard<std::mutex> hold(gFaults.lock);
    gFaults.staged[method] = Staged{hr, times};
    gFaults.any.store(true, std::memory_order_release);
}

void reset()
{
    std::lock_guard<std::mutex> hold(gFaults.lock);
    gFaults.staged.clear();
    gFaults.any.store(false, std::memory_order_release);
}

} // namespace dinputtest
