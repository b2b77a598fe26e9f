#pragma once
// The base of every kit thread: a named object that runs a thread on itself,
// counts the process's running threads and contains what escapes its work.
#include <atomic>
#include <cstdint>

#include "platwin/WinHandle.h"

namespace netkit {

class ObjectThreadRoot {
public:
    explicit ObjectThreadRoot(const char* szName);
    virtual ~ObjectThreadRoot();
    ObjectThreadRoot(const ObjectThreadRoot&) = delete;
    ObjectThreadRoot& operator=(const ObjectThreadRoot&) = delete;

    bool Launch();
    // Waits for the thread's end and then lets go of its handle; true at once
    // when there is no thread.
    bool Wait(uint32_t ulMilliseconds);
    bool SetPriority(int iPriority);

    const char* GetName() const { return m_szName; }
    uint32_t GetThreadId() const { return m_ulThreadId; }
    bool IsLaunched() const { return m_bLaunched; }
    bool HasThread() const { return m_hThread != INVALID_HANDLE_VALUE; }

    static uint32_t NbRunningThreads();

protected:
    // The first step of the new thread.
    void InitThread();
    virtual void Run() = 0;

private:
    static unsigned ThreadEntry(void* pArgument);

    HANDLE m_hThread = INVALID_HANDLE_VALUE;
    uint32_t m_ulThreadId = 0;
    bool m_bLaunched = false;
    std::atomic<bool> m_bStarted{false};
    const char* m_szName;
};

// A thread that calls one member function of its owner with one argument.
template <class Owner>
class CallbackThread : public ObjectThreadRoot {
public:
    using Function = void (Owner::*)(uint32_t);
    CallbackThread(const char* szName, Owner* pOwner, Function pfFunction, uint32_t ulArgument)
        : ObjectThreadRoot(szName), m_pOwner(pOwner), m_pfFunction(pfFunction), m_ulArgument(ulArgument) {}

protected:
    void Run() override
    {
        InitThread();
        (m_pOwner->*m_pfFunction)(m_ulArgument);
    }

private:
    Owner* m_pOwner;
    Function m_pfFunction;
    uint32_t m_ulArgument;
};

}  // namespace netkit
