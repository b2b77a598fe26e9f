/*
 * Runs each created thread through a ThreadObject that serves as its waitable handle.
 * _beginthreadex creates the object and Start launches Body, which runs the routine, then
 * publishes the exit code and wakes waiters under Mutex(). The running thread holds a reference of
 * its own, so the object outlives a handle closed early.
 */
#include "platwin/WinThread.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "KernelObject.h"
#include "platwin/WinError.h"

using namespace plat::kernel;

namespace {

// Shared by created threads and those that merely ask for their id, so the two never collide. It
// starts at 1 because 0 marks a thread without an id.
std::atomic<DWORD> gNextThreadId{1};
thread_local DWORD tThreadId = 0;

class ThreadObject : public Object {
public:
    ThreadObject(ThreadStartRoutine start, void* argument)
        : m_start(start), m_argument(argument), m_id(gNextThreadId.fetch_add(1)) {}
    ~ThreadObject() override
    {
        // The last reference goes either on the thread itself (which then cannot
        // join itself) or after the thread has ended, when the join is immediate.
        if (m_thread.joinable()) {
            // A thread joining itself would deadlock, and destroying a joinable std::thread ends
            // the process, so one of the two calls must happen.
            if (m_thread.get_id() == std::this_thread::get_id())
                m_thread.detach();
            else
                m_thread.join();
        }
    }
    bool IsSignalled() const override { return m_ended; }

    bool Start()
    {
        // Taken before the launch, since Body may finish and release it before the constructor of
        // std::thread returns.
        AddRef();  // held by the running thread
        try {
            m_thread = std::thread([this] { Body(); });
        } catch (const std::system_error& e) {
            // Body never ran, so its reference is given back here.
            Release();
            SetLastError(static_cast<DWORD>(e.code().value()));
            return false;
        }
        return true;
    }

    DWORD Id() const { return m_id; }
    int m_priority = THREAD_PRIORITY_NORMAL;
    // Reads as STILL_ACTIVE until Body stores the routine's result.
    DWORD m_exitCode = STILL_ACTIVE;

private:
    void Body()
    {
        tThreadId = m_id;
        unsigned code = m_start(m_argument);
        {
            Wakes wakes;
            // Exit code and ended flag change under one lock, so a waiter that sees the thread
            // ended also finds its code.
            std::lock_guard lock(Mutex());
            m_exitCode = code;
            m_ended = true;
            WakeWaiters(wakes);
        }
        // Comes after the block has dropped the lock, and must stay last: it may destroy this
        // object.
        Release();
    }

    ThreadStartRoutine m_start;
    void* m_argument;
    const DWORD m_id;
    bool m_ended = false;
    std::thread m_thread;
};

ThreadObject* AsThread(HANDLE handle)
{
    ThreadObject* thread = dynamic_cast<ThreadObject*>(FromHandle(handle));
    if (!thread) SetLastError(EBADF);
    return thread;
}

}  // namespace

uintptr_t _beginthreadex(void*, unsigned, ThreadStartRoutine start, void* argument, unsigned,
                         unsigned* threadId)
{
    if (!start) {
        SetLastError(EINVAL);
        return 0;
    }
    auto* thread = new ThreadObject(start, argument);
    // Written before the launch, so the new thread can already find its id there.
    if (threadId) *threadId = thread->Id();
    if (!thread->Start()) {
        // Start has undone its own reference; this drops the creator's, as no handle is returned
        // to carry it.
        thread->Release();
        return 0;
    }
    return reinterpret_cast<uintptr_t>(static_cast<void*>(static_cast<Object*>(thread)));
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode)
{
    ThreadObject* thread = AsThread(handle);
    if (!thread || !exitCode) return FALSE;
    std::lock_guard lock(Mutex());
    *exitCode = thread->m_exitCode;
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    // A thread not started by _beginthreadex gets its number on first asking and keeps it.
    if (tThreadId == 0) tThreadId = gNextThreadId.fetch_add(1);
    return tThreadId;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL SetThreadPriority(HANDLE handle, int priority)
{
    ThreadObject* thread = AsThread(handle);
    if (!thread) return FALSE;
    std::lock_guard lock(Mutex());
    // The value is only recorded for GetThreadPriority; the system's scheduling is not touched.
    thread->m_priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE handle)
{
    ThreadObject* thread = AsThread(handle);
    if (!thread) return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard lock(Mutex());
    return thread->m_priority;
}
