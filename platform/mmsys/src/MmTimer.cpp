/*
 * Runs call-backs after a delay, once or repeatedly, on one shared thread. Setting a timer puts it
 * in a map and starts the thread if none is running; the thread picks the timer due first, lets go
 * of the lock for the call-back, and takes it again to tidy up. One lock guards the whole state.
 * Of the two condition variables, one wakes the thread when the map changes and the other wakes
 * killers when a call-back has returned.
 */
#include "mmsys/MmTimer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    std::chrono::milliseconds period;
    bool periodic;
    bool fired = false;  // a one-shot whose call-back has been started
    LPTIMECALLBACK callback;
    DWORD_PTR user;
    Clock::time_point due;
};

// The timer thread runs while any timer exists and is started again by the
// next timeSetEvent after it ended.
class TimerService {
public:
    ~TimerService()
    {
        // The empty map ends the thread's loop. The lock must be released before the join, because
        // the thread needs it to get there.
        std::unique_lock lock(m_lock);
        m_timers.clear();
        m_wake.notify_all();
        lock.unlock();
        if (m_thread.joinable()) m_thread.join();
    }

    MMRESULT Add(UINT delay, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic)
    {
        std::lock_guard lock(m_lock);
        // Ids skip 0, which tells callers of a failure and, in m_current, that no call-back is
        // running.
        const UINT id = m_nextId++;
        if (m_nextId == 0) m_nextId = 1;
        m_timers[id] = Timer{std::chrono::milliseconds(delay), periodic, false, callback, user,
                             Clock::now() + std::chrono::milliseconds(delay)};
        if (!m_running) {
            // The previous thread has left its loop (it did so under the lock).
            if (m_thread.joinable()) m_thread.join();
            m_running = true;
            // The new thread first waits for the lock held here, so m_threadId is set before any
            // call-back can compare against it.
            m_thread = std::thread([this] { Run(); });
            m_threadId = m_thread.get_id();
        }
        m_wake.notify_all();
        return id;
    }

    // On the timer thread the wait is left out: only that thread clears m_current, so it would
    // wait for itself forever.
    MMRESULT Kill(UINT id)
    {
        std::unique_lock lock(m_lock);
        auto it = m_timers.find(id);
        const MMRESULT result = it == m_timers.end() ? MMSYSERR_INVALPARAM : TIMERR_NOERROR;
        if (it != m_timers.end()) m_timers.erase(it);
        m_wake.notify_all();
        // Also when the call-back has just killed its own timer and still runs.
        if (std::this_thread::get_id() != m_threadId)
            m_idle.wait(lock, [&] { return m_current != id; });
        return result;
    }

private:
    void Run()
    {
        std::unique_lock lock(m_lock);
        while (!m_timers.empty()) {
            auto next = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (!it->second.fired && (next == m_timers.end() || it->second.due < next->second.due)) next = it;
            if (next == m_timers.end()) {
                m_wake.wait(lock);
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (next->second.due > now) {
                const Clock::time_point due = next->second.due;  // the timer may go while we wait
                // After a wait the search starts again, since a nearer timer may have been added
                // or this one killed.
                m_wake.wait_until(lock, due);
                continue;
            }
            const UINT id = next->first;
            Timer& timer = next->second;
            if (timer.periodic) {
                // Counting from the due time keeps the rhythm: with a period of 10, due at 100 and
                // run at 103, the next is 110. Run at 125, 110 has passed, so it becomes 135.
                timer.due += timer.period;
                if (timer.due <= now) timer.due = now + timer.period;  // fell behind: do not burst
            } else {
                timer.fired = true;
            }
            // Copied out because the timer may be erased, by its own call-back or another thread,
            // once the lock is released.
            const LPTIMECALLBACK callback = timer.callback;
            const DWORD_PTR user = timer.user;
            m_current = id;
            lock.unlock();
            callback(id, 0, user, 0, 0);
            lock.lock();
            m_current = 0;
            // Looked up again for that reason; a reference kept from before could dangle.
            auto done = m_timers.find(id);
            if (done != m_timers.end() && done->second.fired) m_timers.erase(done);
            m_idle.notify_all();
        }
        // Cleared under the lock that saw the map empty, so Add never relies on a thread that is
        // about to end.
        m_running = false;
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<UINT, Timer> m_timers;
    UINT m_nextId = 1;
    UINT m_current = 0;  // the timer whose call-back is running
    bool m_running = false;
    std::thread m_thread;
    std::thread::id m_threadId;
};

TimerService& Service()
{
    static TimerService service;
    return service;
}

}  // namespace

MMRESULT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    // The one-shot and function flags are 0 and need no mention. The synchronous flag is accepted
    // but changes nothing, as timeKillEvent waits in any case.
    const UINT known = TIME_PERIODIC | TIME_KILL_SYNCHRONOUS;
    if (delay == 0 || !callback || (flags & ~known)) return 0;
    return Service().Add(delay, callback, user, (flags & TIME_PERIODIC) != 0);
}

MMRESULT timeKillEvent(UINT timerId)
{
    if (timerId == 0) return MMSYSERR_INVALPARAM;
    return Service().Kill(timerId);
}
