#pragma once
// The waitable objects behind HANDLEs. One process-wide mutex guards every
// object's state, which keeps waits on several objects at once simple and free
// of lost wake-ups; a change wakes only the threads waiting on that object.
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace plat::kernel {

std::mutex& Mutex();

// A thread blocked in a wait, known to every object it waits on. Each thread
// has one for its life, and none is ever destroyed (a later thread takes an
// ended thread's over): a change wakes waiters after letting go of Mutex(), by
// when the wait may have ended and its thread too. A wait woken for nothing
// looks again and waits on.
struct Waiter {
    std::condition_variable changed;
    // The counter that wakes a wait which also polls descriptors; made on the
    // first such wait and kept open with the waiter.
    int wakeFd = -1;
    bool polling = false;  // under Mutex()
};

// The calling thread's waiter.
Waiter& ThreadWaiter();

// Raises a counter descriptor (Waiter::wakeFd).
void RaiseCounter(int fd);

// The waiters a change wakes, woken once Mutex() is let go: woken under it, a
// waiter would only block on the mutex, at once on another core, and on the
// waker's own core after preempting it. Declared before the lock is taken, so
// that it wakes them after the lock's release.
class Wakes {
public:
    Wakes() = default;
    Wakes(const Wakes&) = delete;
    Wakes& operator=(const Wakes&) = delete;
    ~Wakes()
    {
        for (size_t i = 0; i < m_count; ++i) Wake(m_first[i]);
        for (const Entry& wake : m_more) Wake(wake);
    }
    // With Mutex() held.
    void Add(Waiter* waiter)
    {
        const Entry wake{waiter, waiter->polling ? waiter->wakeFd : -1};
        if (m_count < m_first.size())
            m_first[m_count++] = wake;
        else
            m_more.push_back(wake);
    }

private:
    struct Entry {
        Waiter* waiter;
        int fd;  // the counter of a polling wait, -1 for one on the condition
    };
    static void Wake(const Entry& wake)
    {
        if (wake.fd >= 0)
            RaiseCounter(wake.fd);
        else
            wake.waiter->changed.notify_one();
    }

    std::array<Entry, 4> m_first{};
    size_t m_count = 0;
    std::vector<Entry> m_more;
};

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
    void WakeWaiters(Wakes& wakes)
    {
        for (Waiter* waiter : m_waiters) wakes.Add(waiter);
    }

private:
    std::atomic<int> m_refs{1};
    std::vector<Waiter*> m_waiters;
};

// Null and INVALID_HANDLE_VALUE give null.
Object* FromHandle(void* handle);

}  // namespace plat::kernel
