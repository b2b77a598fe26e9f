// Position notifications: a sorted table of play positions per buffer, fired
// by a worker thread, a multimedia timer or polling.
//
// Call-backs run on the worker without any lock. Installing and removing a
// table happen under m_notifyLock, and a table is removed only once no
// call-back of it can run: after the worker thread has ended, after the
// timer is killed (which waits for a running tick), or by the worker itself.
// A call-back that stops its own buffer's notifications only marks them;
// they are removed once it has returned.
#include "sound/SoundManager.h"

#include "mmsys/MmTimer.h"
#include "platwin/WinThread.h"
#include "platwin/WinTime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The buffer whose call-back this thread is running, if any.
thread_local const SoundBuffer* tDispatching = nullptr;

// The polling clock of UpdateNotifications, shared by every manager.
bool gPollStarted = false;
uint32_t gPollLast = 0;

}  // namespace

bool SoundManager::InDispatch(const SoundBuffer* buffer) { return buffer && tDispatching == buffer; }

int SoundManager::SetNotifications(SoundBuffer* buffer, int32_t count, SoundNotification* entries)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    if (!entries) return Fail(SOUND_ERR_PARAM, 3);
    if (count < 1) return Fail(SOUND_ERR_PARAM, 2);
    // A table replaces the one installed, never the one calling back.
    if (InDispatch(buffer)) return Fail(SOUND_ERR_NOTIFY, 0);
    StopNotifyWorker(buffer);
    std::sort(entries, entries + count,
              [](const SoundNotification& a, const SoundNotification& b) { return a.position < b.position; });
    auto* table = static_cast<SoundNotification*>(std::malloc(sizeof(SoundNotification) * size_t(count)));
    if (!table) return Fail(SOUND_ERR_FATAL, 0);
    std::memcpy(table, entries, sizeof(SoundNotification) * size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        SoundNotification& e = table[i];
        e.value = e.position;
        if (e.position > 0 && (e.flags & SOUND_NOTIFY_PERCENT)) {
            const SoundSample* s = buffer->sample;
            if (!ValidSample(s) || !s->desc.lpwfxFormat) {
                std::free(table);
                return Fail(SOUND_ERR_PERCENT, 0);
            }
            const uint64_t bytes = uint64_t(s->desc.dwBufferBytes) * uint32_t(e.position) / 100;
            e.position = static_cast<int32_t>(bytes - s->desc.lpwfxFormat->nBlockAlign);
            e.flags &= ~SOUND_NOTIFY_BYTES;
        }
    }

    std::lock_guard lock(m_notifyLock);
    HANDLE stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!stop) {
        std::free(table);
        return Fail(SOUND_ERR_NOTIFY, 0);
    }
    buffer->notifying = 1;
    buffer->notificationCount = count;
    buffer->notifications = table;
    buffer->nextNotification = 0;
    buffer->manager = this;
    buffer->stop = stop;
    buffer->stopPending = false;
    if (m_openFlags & SOUND_OPEN_NO_WORKER) {
        if (m_openFlags & SOUND_OPEN_TIMER) {
            buffer->timer = timeSetEvent(m_workerPeriod, 0, NotifyTimerProc, reinterpret_cast<DWORD_PTR>(buffer),
                                         TIME_PERIODIC);
            if (!buffer->timer) {
                RemoveNotifications(buffer);
                return Fail(SOUND_ERR_NOTIFY, 0);
            }
        }
        return 1;
    }
    buffer->workerDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (buffer->workerDone)
        buffer->thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, NotifyThreadProc, buffer, 0, nullptr));
    if (!buffer->thread) {
        if (buffer->workerDone) CloseHandle(buffer->workerDone);
        buffer->workerDone = nullptr;
        RemoveNotifications(buffer);
        return Fail(SOUND_ERR_NOTIFY, 0);
    }
    return 1;
}

void SoundManager::NotifyTick(SoundBuffer* buffer)
{
    if (!buffer->buffer) return;
    DWORD cursor = 0;
    buffer->buffer->GetCurrentPosition(&cursor, nullptr);
    const int32_t count = buffer->notificationCount;
    const int32_t next = buffer->nextNotification;
    if (!buffer->notifications || next < 0 || next >= count) return;
    const SoundNotification& entry = buffer->notifications[next];
    const int32_t current = entry.position;
    const int32_t previous = buffer->notifications[next == 0 ? count - 1 : next - 1].position;
    const int32_t span = current - previous;
    const int32_t ahead = current - static_cast<int32_t>(cursor);
    // Passed, or wrapped round the buffer's end after passing the previous one.
    if (!(ahead < 0 || (ahead > span && span > 0))) return;

    const SoundBuffer* outer = tDispatching;
    tDispatching = buffer;
    if (entry.callback) entry.callback(this, buffer, entry.value);
    tDispatching = outer;

    if (buffer->stopPending) {
        // The call-back stopped these notifications. A worker thread ends at
        // its next turn and removes them; a timer tick removes them now.
        if (m_openFlags & SOUND_OPEN_NO_WORKER) {
            buffer->stopPending = false;
            StopNotifications(buffer);
        }
        return;
    }
    buffer->nextNotification = next + 1;
    if (next + 1 == count) {
        if ((buffer->flags & SOUND_BUFFER_LOOP) && WaitForSingleObject(buffer->stop, 0) == WAIT_TIMEOUT)
            buffer->nextNotification = 0;
        else if (m_openFlags & SOUND_OPEN_NO_WORKER)
            StopNotifications(buffer);
    }
}

unsigned NotifyThreadProc(void* argument)
{
    auto* buffer = static_cast<SoundBuffer*>(argument);
    SoundManager* manager = buffer->manager;
    while (!buffer->stopPending && buffer->nextNotification != buffer->notificationCount) {
        if (WaitForSingleObject(buffer->stop, 0) == WAIT_OBJECT_0) break;
        manager->NotifyTick(buffer);
        if (buffer->stopPending) break;
        Sleep(manager->m_workerPeriod);
    }
    HANDLE done;
    {
        std::lock_guard lock(manager->m_notifyLock);
        if (buffer->stopPending) {
            buffer->stopPending = false;
            manager->RemoveNotifications(buffer);
        }
        done = buffer->workerDone;
    }
    // The buffer may be freed as soon as this is signalled.
    SetEvent(done);
    return 0;
}

void NotifyTimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* buffer = reinterpret_cast<SoundBuffer*>(user);
    buffer->manager->NotifyTick(buffer);
}

int SoundManager::StopNotifyWorker(SoundBuffer* buffer)
{
    if (!ValidBuffer(buffer)) return Fail(SOUND_ERR_PARAM, 1);
    std::unique_lock lock(m_notifyLock);
    if (buffer->notifying) {
        SetEvent(buffer->stop);
        if (InDispatch(buffer)) {
            buffer->stopPending = true;
            return 1;
        }
    } else if (!buffer->workerDone) {
        return 1;  // nothing installed and no worker left to end
    }
    const bool threadMode = !(m_openFlags & SOUND_OPEN_NO_WORKER);
    const HANDLE done = buffer->workerDone;
    const UINT timer = buffer->timer;
    lock.unlock();
    // Whatever call-back runs now returns before anything is freed. A worker
    // signals its event once, when it ends, whether or not its table is gone.
    if (threadMode && done)
        WaitForSingleObject(done, INFINITE);
    else if (timer)
        timeKillEvent(timer);
    lock.lock();
    RemoveNotifications(buffer);
    if (done && buffer->workerDone == done) {
        CloseHandle(done);
        buffer->workerDone = nullptr;
    }
    return 1;
}

void SoundManager::StopNotifications(SoundBuffer* buffer)
{
    UINT timer;
    {
        std::lock_guard lock(m_notifyLock);
        timer = buffer->timer;
    }
    // Waits for a running tick, unless this is it.
    if (timer) timeKillEvent(timer);
    std::lock_guard lock(m_notifyLock);
    RemoveNotifications(buffer);
}

void SoundManager::RemoveNotifications(SoundBuffer* buffer)
{
    if (!buffer->notifying && !buffer->notifications) return;
    buffer->timer = 0;
    if (buffer->stop) CloseHandle(buffer->stop);
    buffer->stop = nullptr;
    if (buffer->buffer) buffer->buffer->Stop();
    buffer->notificationCount = 0;
    std::free(buffer->notifications);
    buffer->notifications = nullptr;
    buffer->notifying = 0;
    if (buffer->thread) CloseHandle(buffer->thread);  // the thread runs on to its end
    buffer->thread = nullptr;
    // Last: a caller that sees the flag cleared sees the rest done.
    buffer->flags &= ~SOUND_BUFFER_NOTIFY;
}

int SoundManager::UpdateNotifications()
{
    const uint32_t now = timeGetTime();
    if (!gPollStarted) {
        gPollStarted = true;
        gPollLast = now;
    }
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (now - gPollLast <= m_workerPeriod) return 1;
    gPollLast = now;
    for (size_t i = 0; i < m_pool.size(); ++i) {
        SoundBuffer* b = m_pool[i];
        if (b && (b->flags & SOUND_BUFFER_NOTIFY)) NotifyTick(b);
    }
    return 1;
}
