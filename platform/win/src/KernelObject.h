#pragma once
// The waitable objects behind HANDLEs. One process-wide mutex guards every
// object's state, which keeps waits on several objects at once simple and free
// of lost wake-ups; a change wakes only the threads waiting on that object.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace plat::kernel {

std::mutex& Mutex();

// A thread blocked in a wait, known to every object it waits on. A wait that
// also polls descriptors is woken through its counter descriptor instead.
struct Waiter {
    std::condition_variable changed;
    int wakeFd = -1;
};

// Raises a counter descriptor (Waiter::wakeFd).
void RaiseCounter(int fd);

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
    // A descriptor object is signalled while its descriptor is ready for what
    // it watches; the wait polls it instead of asking IsSignalled.
    virtual bool GetDescriptor(int& fd, bool& read, bool& write) const
    {
        (void)fd, (void)read, (void)write;
        return false;
    }

    // These three run with Mutex() held.
    void AddWaiter(Waiter* waiter) { m_waiters.push_back(waiter); }
    void RemoveWaiter(Waiter* waiter)
    {
        auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
        if (it != m_waiters.end()) m_waiters.erase(it);
    }
    // After the object became signalled.
    void WakeWaiters()
    {
        for (Waiter* waiter : m_waiters)
            if (waiter->wakeFd >= 0)
                RaiseCounter(waiter->wakeFd);
            else
                waiter->changed.notify_one();
    }

private:
    std::atomic<int> m_refs{1};
    std::vector<Waiter*> m_waiters;
};

// Null and INVALID_HANDLE_VALUE give null.
Object* FromHandle(void* handle);

}  // namespace plat::kernel
