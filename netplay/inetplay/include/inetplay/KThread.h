#pragma once
// A thread that another thread can cancel anywhere outside the sections it marks
// as non-cancellable.
//
// Cancellation is cooperative: Cancel raises the thread's cancel flag and sets
// its cancel event, which every wait of a killable thread includes, so that a
// blocked wait ends at once. The cancel exception is then raised at the thread's
// next cancellation point: the return of such a wait (TestCancel), entering a
// non-cancellable section, or leaving the outermost one. Inside a section the
// thread runs on until it leaves the outermost section.
#include <cstdint>
#include <memory>

#include "platsock/WinSockEvent.h"
#include "platwin/WinHandle.h"

namespace quro_ipd {

// What a cancelled killable thread raises; it unwinds the thread to its entry,
// which ends the thread with result 0.
class KThreadCancel {
public:
    static constexpr uint32_t CODE = 0xE0000001;
};

class KThread {
public:
    using Function = unsigned (*)(void* argument);

    // An empty handle.
    KThread() = default;
    KThread(KThread&& other) noexcept;
    KThread& operator=(KThread&& other) noexcept;
    KThread(const KThread&) = delete;
    KThread& operator=(const KThread&) = delete;
    // Closes the handle's thread and references; neither cancels nor waits.
    ~KThread();

    // The arguments pass through to the platform's thread creation. Returns an
    // empty handle when no thread-local slot can be had; throws KThreadE when
    // the event or the thread cannot be created.
    static KThread Create(void* security, unsigned stackSize, Function function, void* argument, unsigned flags,
                          unsigned* threadId);

    // Cancels the thread; does nothing once it has ended.
    void Cancel();
    // True once a cancellation of the thread has been asked for.
    bool IsBeingCancelled() const;
    // The same for the calling killable thread (false on any other thread).
    static bool IsCurrentCancelled();

    // Called by a killable thread on itself: true enters a non-cancellable
    // section, false leaves one. Sections nest. Does nothing on other threads.
    static void NonCancellable(bool enter);
    // A cancellation point: raises the cancel exception when the calling
    // killable thread has been cancelled and is outside every section.
    static void TestCancel();
    // The calling killable thread's cancel event, for its waits to include;
    // null on any other thread.
    static platsock::WSAEVENT CancelEvent();

    bool IsEmpty() const { return m_thread == nullptr; }
    // The thread's handle (signalled when it ends; its exit code is the result).
    HANDLE Thread() const { return m_thread; }

    struct Shared;

private:
    KThread(HANDLE thread, std::shared_ptr<Shared> shared);

    HANDLE m_thread = nullptr;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace quro_ipd
