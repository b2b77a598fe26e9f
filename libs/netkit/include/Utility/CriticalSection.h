#pragma once
// A recursive lock owned through a pointer, and the scope that holds one.
#include "platwin/WinSync.h"

namespace netkit {

class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { EnterCriticalSection(m_pCS); }
    void Leave() { LeaveCriticalSection(m_pCS); }

private:
    CRITICAL_SECTION* m_pCS;
};

class ScopedCS {
public:
    explicit ScopedCS(CriticalSection& cs, const char* szContext = "<unspecified>") : m_cs(cs)
    {
        (void)szContext;
        m_cs.Enter();
    }
    ~ScopedCS() { m_cs.Leave(); }
    ScopedCS(const ScopedCS&) = delete;
    ScopedCS& operator=(const ScopedCS&) = delete;

private:
    CriticalSection& m_cs;
};

}  // namespace netkit
