/*
 * Starts threads that can be cancelled cooperatively. Create gives the new thread a Record, which
 * Entry stores in a thread-local slot where the static calls find it, and the handle and the
 * Record jointly own one Shared. Cancel only sets a flag and an event there; the thread itself
 * throws KThreadCancel at its next TestCancel or section boundary, and Entry catches it and
 * returns 0.
 */
#include "inetplay/KThread.h"

#include <mutex>
#include <utility>

#include "inetplay/Errors.h"
#include "platwin/WinThread.h"
#include "platwin/WinTls.h"

namespace quro_ipd {

// What the thread and the handles share. The lock orders Cancel against
// entering and leaving sections.
struct KThread::Shared {
    // A failed WSACreateEvent leaves a null event, which Create turns into KThreadE before a
    // thread exists.
    Shared() : cancelEvent(platsock::WSACreateEvent()) {}
    ~Shared()
    {
        if (cancelEvent) platsock::WSACloseEvent(cancelEvent);
    }
    std::mutex lock;
    bool cancelled = false;
    bool ended = false;
    platsock::WSAEVENT cancelEvent;
};

namespace {

// The thread's own record, found through the thread-local slot.
struct Record {
    std::shared_ptr<KThread::Shared> shared;
    int nesting = 0;  // non-cancellable sections entered and not yet left
    KThread::Function function;
    void* argument;
};

DWORD Slot()
{
    static const DWORD slot = TlsAlloc();
    return slot;
}

// Null in a thread that Create did not start, which makes the static calls do nothing there.
Record* Current()
{
    const DWORD slot = Slot();
    return slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<Record*>(TlsGetValue(slot));
}

unsigned Entry(void* argument)
{
    auto* record = static_cast<Record*>(argument);
    TlsSetValue(Slot(), record);
    unsigned result = 0;
    try {
        result = record->function(record->argument);
    } catch (const KThreadCancel&) {
        result = 0;
    }
    {
        // From here on Cancel does nothing, so the event is not set for a finished thread.
        std::lock_guard lock(record->shared->lock);
        record->shared->ended = true;
    }
    TlsSetValue(Slot(), nullptr);
    delete record;
    return result;
}

}  // namespace

KThread::KThread(HANDLE thread, std::shared_ptr<Shared> shared) : m_thread(thread), m_shared(std::move(shared)) {}

KThread::KThread(KThread&& other) noexcept
    : m_thread(std::exchange(other.m_thread, nullptr)), m_shared(std::move(other.m_shared))
{
}

KThread& KThread::operator=(KThread&& other) noexcept
{
    // Without this test, self-assignment would close the handle and then keep it. Closing a handle
    // does not stop its thread.
    if (this != &other) {
        if (m_thread) CloseHandle(m_thread);
        m_thread = std::exchange(other.m_thread, nullptr);
        m_shared = std::move(other.m_shared);
    }
    return *this;
}

KThread::~KThread()
{
    if (m_thread) CloseHandle(m_thread);
}

KThread KThread::Create(void* security, unsigned stackSize, Function function, void* argument, unsigned flags,
                        unsigned* threadId)
{
    if (Slot() == TLS_OUT_OF_INDEXES) return KThread();
    auto shared = std::make_shared<Shared>();
    if (!shared->cancelEvent) throw KThreadE();
    // The Record belongs to the thread once it has started, and Entry deletes it; only a failed
    // start deletes it here.
    auto* record = new Record{shared, 0, function, argument};
    const uintptr_t thread = _beginthreadex(security, stackSize, Entry, record, flags, threadId);
    if (thread == 0) {
        delete record;
        throw KThreadE();
    }
    return KThread(reinterpret_cast<HANDLE>(thread), std::move(shared));
}

void KThread::Cancel()
{
    if (!m_shared) return;
    std::lock_guard lock(m_shared->lock);
    if (m_shared->ended || m_shared->cancelled) return;
    m_shared->cancelled = true;
    platsock::WSASetEvent(m_shared->cancelEvent);
}

bool KThread::IsBeingCancelled() const
{
    if (!m_shared) return false;
    std::lock_guard lock(m_shared->lock);
    return m_shared->cancelled;
}

bool KThread::IsCurrentCancelled()
{
    Record* record = Current();
    if (!record) return false;
    std::lock_guard lock(record->shared->lock);
    return record->shared->cancelled;
}

// Both the outermost entry and the outermost leave are cancellation points. With a cancellation
// arriving at nesting 2, leaving to 1 passes and leaving to 0 throws.
void KThread::NonCancellable(bool enter)
{
    Record* record = Current();
    if (!record) return;
    bool strike;
    {
        std::lock_guard lock(record->shared->lock);
        if (enter) {
            strike = record->nesting == 0 && record->shared->cancelled;
            // A struck entry is not counted, so the caller must not leave a section it never got
            // into.
            if (!strike) ++record->nesting;
        } else {
            if (record->nesting == 0) return;
            strike = --record->nesting == 0 && record->shared->cancelled;
        }
    }
    if (strike) throw KThreadCancel();
}

void KThread::TestCancel()
{
    Record* record = Current();
    if (!record) return;
    bool strike;
    {
        std::lock_guard lock(record->shared->lock);
        strike = record->nesting == 0 && record->shared->cancelled;
    }
    if (strike) throw KThreadCancel();
}

// The event stays owned by Shared, so callers may wait on it but must not close it.
platsock::WSAEVENT KThread::CancelEvent()
{
    Record* record = Current();
    return record ? record->shared->cancelEvent : nullptr;
}

}  // namespace quro_ipd
