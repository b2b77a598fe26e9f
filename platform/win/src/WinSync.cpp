/*
 * Builds critical sections on recursive mutexes, and events and semaphores on the shared kernel
 * Object. An object says through IsSignalled whether a wait may pass, and Consume takes what that
 * wait uses up. SetEvent and ReleaseSemaphore change the state under Mutex() and then call
 * WakeWaiters before letting go of it.
 */
#include "platwin/WinSync.h"

#include <cerrno>
#include <mutex>

#include "KernelObject.h"
#include "platwin/WinError.h"

using namespace plat::kernel;

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    // Recursive, so the owning thread may enter again, but it must leave as many times as it
    // entered.
    section->impl = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    // No thread may still hold the section here, as destroying a locked mutex is undefined.
    delete static_cast<std::recursive_mutex*>(section->impl);
    section->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    static_cast<std::recursive_mutex*>(section->impl)->lock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section)
{
    return static_cast<std::recursive_mutex*>(section->impl)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    static_cast<std::recursive_mutex*>(section->impl)->unlock();
}

namespace {

class EventObject : public Object {
public:
    EventObject(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}
    bool IsSignalled() const override { return m_signalled; }
    void Consume() override
    {
        // An auto-reset event drops back after one consume; a manual one stays signalled until
        // ResetEvent.
        if (!m_manualReset) m_signalled = false;
    }
    void Set(bool signalled) { m_signalled = signalled; }

private:
    const bool m_manualReset;
    bool m_signalled;
};

class SemaphoreObject : public Object {
public:
    SemaphoreObject(LONG count, LONG maximum) : m_count(count), m_maximum(maximum) {}
    bool IsSignalled() const override { return m_count > 0; }
    // Relies on IsSignalled having been true under the same lock, or the count would go below
    // zero.
    void Consume() override { --m_count; }
    bool Release(LONG n, LONG* previous)
    {
        // Compared by subtraction so the sum cannot overflow. With count 3 and maximum 5,
        // releasing 2 passes and releasing 3 is refused with nothing changed.
        if (n <= 0 || n > m_maximum - m_count) return false;
        if (previous) *previous = m_count;
        m_count += n;
        return true;
    }

private:
    LONG m_count;
    const LONG m_maximum;
};

template <class T>
T* As(HANDLE handle)
{
    // The dynamic cast turns away a handle to another kind of object, such as a semaphore passed
    // to SetEvent.
    T* object = dynamic_cast<T*>(FromHandle(handle));
    if (!object) SetLastError(EBADF);
    return object;
}

}  // namespace

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char*)
{
    // Converted to the Object base first, so that the handle carries the base's address.
    return static_cast<Object*>(new EventObject(manualReset != FALSE, initialState != FALSE));
}

static BOOL SetEventState(HANDLE event, bool signalled)
{
    EventObject* object = As<EventObject>(event);
    if (!object) return FALSE;
    // Declared before the lock, so it is destroyed after the mutex has been released.
    Wakes wakes;
    std::lock_guard lock(Mutex());
    object->Set(signalled);
    if (signalled) object->WakeWaiters(wakes);
    return TRUE;
}

BOOL SetEvent(HANDLE event) { return SetEventState(event, true); }
BOOL ResetEvent(HANDLE event) { return SetEventState(event, false); }

HANDLE CreateSemaphoreA(void*, LONG initialCount, LONG maximumCount, const char*)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(EINVAL);
        return nullptr;
    }
    return static_cast<Object*>(new SemaphoreObject(initialCount, maximumCount));
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount)
{
    SemaphoreObject* object = As<SemaphoreObject>(semaphore);
    if (!object) return FALSE;
    Wakes wakes;
    std::lock_guard lock(Mutex());
    if (!object->Release(releaseCount, previousCount)) {
        SetLastError(EINVAL);
        return FALSE;
    }
    object->WakeWaiters(wakes);
    return TRUE;
}
