/*
 * Lets many readers or one writer in, with a semaphore of count one guarding the data. The first
 * reader takes it and the last gives it back, while a writer holds it alone. The writer's thread
 * id is recorded, so its further reads and writes only deepen a nest count. With writer
 * preference, newcomers also pass a turnstile that a waiting writer keeps shut.
 */
#include "Utility/ReadWriteLock.h"

#include "Utility/Platform.h"
#include "Utility/Trace.h"
#include "platwin/WinSync.h"
#include "platwin/WinThread.h"

namespace netkit {

namespace {
constexpr uint32_t kLockTraces = 0x10000;
}

// A semaphore has no owning thread, which matters because the last reader out may not be the
// thread that took it as first reader in.
ReadWriteLock::ReadWriteLock(bool bWriterPreference)
    : m_hDataLock(CreateSemaphoreA(nullptr, 1, 1, nullptr)), m_bWriterPreference(bWriterPreference)
{
    NK_CHECK(m_hDataLock!=NULL);
}

ReadWriteLock::~ReadWriteLock() { CloseHandle(m_hDataLock); }

bool ReadWriteLock::HeldByCallerForWriting() const
{
    // A thread stores just its own id here, so other threads' writes cannot make this true for the
    // caller.
    return m_ulWriter.load(std::memory_order_acquire) == GetCurrentThreadId();
}

void ReadWriteLock::TakeDataLock() { WaitForSingleObject(m_hDataLock, INFINITE); }

void ReadWriteLock::ReleaseDataLock() { ReleaseSemaphore(m_hDataLock, 1, nullptr); }

void ReadWriteLock::BeginRead()
{
    NK_TRACE(kLockTraces, "Lock %x waiting to read", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    // The writer reading its own data: no reader can be inside, so nest.
    if (HeldByCallerForWriting()) {
        ++m_ulWriteDepth;
        return;
    }
    // A writer waiting for the data holds the turnstile, so new readers queue behind it. EndRead
    // does not pass it, so the readers inside can still leave.
    if (m_bWriterPreference) m_csTurnstile.Enter();
    m_csReaderCount.Enter();
    NK_TRACE(kLockTraces, "Lock %x can read", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    // The first reader waits for the data while holding m_csReaderCount, which keeps later readers
    // waiting there until the writer is done.
    if (++m_ulNbReaders == 1) TakeDataLock();
    m_csReaderCount.Leave();
    if (m_bWriterPreference) m_csTurnstile.Leave();
}

void ReadWriteLock::EndRead()
{
    if (HeldByCallerForWriting()) {
        LeaveWriterNest();
        return;
    }
    m_csReaderCount.Enter();
    NK_CHECK(m_ulNbReaders>0);
    if (m_ulNbReaders > 0 && --m_ulNbReaders == 0) ReleaseDataLock();
    NK_TRACE(kLockTraces, "Lock %x done reading (%d readers left)",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), static_cast<int>(m_ulNbReaders));
    m_csReaderCount.Leave();
}

void ReadWriteLock::BeginWrite()
{
    NK_TRACE(kLockTraces, "Lock %x waiting to write", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    if (HeldByCallerForWriting()) {
        ++m_ulWriteDepth;
        return;
    }
    if (m_bWriterPreference) m_csTurnstile.Enter();
    // The caller must not be reading at this point: the data lock would wait for that thread's own
    // EndRead.
    TakeDataLock();
    m_ulWriter.store(GetCurrentThreadId(), std::memory_order_release);
    m_ulWriteDepth = 1;
    NK_TRACE(kLockTraces, "Lock %x can write", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    if (m_bWriterPreference) m_csTurnstile.Leave();
}

void ReadWriteLock::EndWrite()
{
    NK_TRACE(kLockTraces, "Lock %x done writing", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    NK_CHECK(HeldByCallerForWriting());
    if (!HeldByCallerForWriting()) return;
    LeaveWriterNest();
}

// Reads and writes nested in a write may end in any order: whichever end
// closes the outermost begin gives the lock up.
void ReadWriteLock::LeaveWriterNest()
{
    if (--m_ulWriteDepth != 0) return;
    // The id goes before the data lock does; cleared afterwards, it could wipe out the id of the
    // next writer.
    m_ulWriter.store(0, std::memory_order_release);
    ReleaseDataLock();
}

}  // namespace netkit
