#include "Utility/ObjectThreadRoot.h"

#include <cstdlib>

#include "Utility/CriticalSection.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"
#include "platwin/WinError.h"
#include "platwin/WinThread.h"
#include "platwin/WinTime.h"

namespace netkit {

namespace {

constexpr uint32_t kThreadTraces = 0x8000;

struct RunningThreads {
    CriticalSection cs;
    uint32_t ulCount = 0;
};

// Never destroyed: a thread that ends while the program's statics go still
// counts itself out.
RunningThreads& Running()
{
    static RunningThreads& running = *new RunningThreads;
    return running;
}

void CountThread(int iDelta)
{
    RunningThreads& running = Running();
    ScopedCS lock(running.cs, "ObjectThreadRoot");
    running.ulCount += iDelta;
    NK_TRACE(kThreadTraces, "%s=%d", "ObjectThreadRoot::NbRunningThreads()", static_cast<int>(running.ulCount));
}

}  // namespace

ObjectThreadRoot::ObjectThreadRoot(const char* szName) : m_szName(szName) {}

ObjectThreadRoot::~ObjectThreadRoot()
{
    if (m_hThread != INVALID_HANDLE_VALUE) CloseHandle(m_hThread);
}

uint32_t ObjectThreadRoot::NbRunningThreads()
{
    RunningThreads& running = Running();
    ScopedCS lock(running.cs, "ObjectThreadRoot");
    return running.ulCount;
}

bool ObjectThreadRoot::Launch()
{
    if (m_hThread != INVALID_HANDLE_VALUE) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0);
        return false;
    }
    CountThread(+1);
    m_bStarted = false;
    m_bLaunched = true;
    unsigned uThreadId = 0;
    const uintptr_t hThread = _beginthreadex(nullptr, 0, &ObjectThreadRoot::ThreadEntry, this, 0, &uThreadId);
    if (hThread == 0) {
        CountThread(-1);
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_WIN32_ERROR, GetLastError());
        return false;
    }
    m_hThread = reinterpret_cast<HANDLE>(hThread);
    m_ulThreadId = uThreadId;
    // Polls in 10 ms steps; a thread that ends before InitThread ends the wait too.
    while (!m_bStarted && WaitForSingleObject(m_hThread, 10) == WAIT_TIMEOUT) {}
    return true;
}

bool ObjectThreadRoot::Wait(uint32_t ulMilliseconds)
{
    if (m_hThread == INVALID_HANDLE_VALUE) return true;
    if (WaitForSingleObject(m_hThread, ulMilliseconds) != WAIT_OBJECT_0) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_TIMEOUT, 0);
        return false;
    }
    CloseHandle(m_hThread);
    m_hThread = INVALID_HANDLE_VALUE;
    return true;
}

bool ObjectThreadRoot::SetPriority(int iPriority) { return SetThreadPriority(m_hThread, iPriority) != FALSE; }

void ObjectThreadRoot::InitThread()
{
    std::srand(GetTickCount());
    m_bStarted = true;
}

unsigned ObjectThreadRoot::ThreadEntry(void* pArgument)
{
    auto* pThread = static_cast<ObjectThreadRoot*>(pArgument);
    // The owner may delete the object as soon as the work is over, so nothing
    // below Run touches it.
    const char* szName = pThread->m_szName;
    NK_TRACE(kThreadTraces, "Thread %s has been created", szName);
    // Nothing lies beyond this frame on the thread, so what escapes the work is
    // contained here once the filter has seen it.
    try {
        pThread->Run();
    } catch (...) {
        Platform::ExceptionFilter("Execution of Thread", szName, CurrentExceptionCode(std::current_exception()),
                                  nullptr, true);
    }
    CountThread(-1);
    return 0;
}

}  // namespace netkit
