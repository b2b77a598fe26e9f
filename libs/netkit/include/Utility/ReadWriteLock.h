#pragma once
// Many readers or one writer, optionally with writer preference.
//
// The data lock is a one-count semaphore, so the last reader may release it on
// another thread than the first reader took it on. The writer that holds it is
// recorded, which makes the writer section re-entrant: the writing thread may
// begin writing or reading again and must end each begin. A reader that tries
// to become a writer without ending its read waits for ever.
#include <atomic>
#include <cstdint>

#include "Utility/CriticalSection.h"
#include "platwin/WinHandle.h"

namespace netkit {

class ReadWriteLock {
public:
    explicit ReadWriteLock(bool bWriterPreference = false);
    ~ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void BeginRead();
    void EndRead();
    void BeginWrite();
    void EndWrite();

private:
    bool HeldByCallerForWriting() const;
    void TakeDataLock();
    void ReleaseDataLock();
    void LeaveWriterNest();

    uint32_t m_ulNbReaders = 0;
    CriticalSection m_csTurnstile;
    CriticalSection m_csReaderCount;
    HANDLE m_hDataLock;
    bool m_bWriterPreference;
    // The writing thread's id (0 while no writer) and its nesting depth, which
    // only that thread changes.
    std::atomic<uint32_t> m_ulWriter{0};
    uint32_t m_ulWriteDepth = 0;
};

// Holds a lock for reading over a scope.
class ScopedReadLock {
public:
    explicit ScopedReadLock(ReadWriteLock& oLock) : m_oLock(oLock) { m_oLock.BeginRead(); }
    ~ScopedReadLock() { m_oLock.EndRead(); }
    ScopedReadLock(const ScopedReadLock&) = delete;
    ScopedReadLock& operator=(const ScopedReadLock&) = delete;

private:
    ReadWriteLock& m_oLock;
};

}  // namespace netkit
