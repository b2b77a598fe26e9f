#pragma once
// The waitable objects behind HANDLEs. One process-wide mutex guards every
// object's state and one condition variable wakes waiters, which keeps waits on
// several objects at once simple and free of lost wake-ups.
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace plat::kernel {

std::mutex& Mutex();
std::condition_variable& Changed();

class Object {
public:
    virtual ~Object() = default;
    void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    // Both run with Mutex() held.
    virtual bool IsSignalled() const = 0;
    // Called when a wait is satisfied by this object.
    virtual void Consume() {}

private:
    std::atomic<int> m_refs{1};
};

// Null and INVALID_HANDLE_VALUE give null.
Object* FromHandle(void* handle);

}  // namespace plat::kernel
