#include "platwin/WinHandle.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <vector>

#include "KernelObject.h"
#include "platwin/WinError.h"

namespace plat::kernel {

// Never destroyed: threads still leaving their body at process exit use them.
std::mutex& Mutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

Object* FromHandle(void* handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    return static_cast<Object*>(handle);
}

void RaiseCounter(int fd)
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

Waiter& ThreadWaiter()
{
    // Apart from Mutex(): a thread takes its waiter before its first wait.
    // Every waiter stays listed, made once and reused; a thread's is handed
    // back when the thread ends (through its key, which also serves a wait
    // made after the thread's own objects are gone, at process exit).
    struct Pool {
        std::mutex mutex;
        std::vector<Waiter*> all, free;
        pthread_key_t key;
    };
    static Pool* pool = [] {
        auto* made = new Pool;
        pthread_key_create(&made->key, [](void* waiter) {
            std::lock_guard lock(pool->mutex);
            pool->free.push_back(static_cast<Waiter*>(waiter));
        });
        return made;
    }();
    if (auto* waiter = static_cast<Waiter*>(pthread_getspecific(pool->key))) return *waiter;
    Waiter* waiter;
    {
        std::lock_guard lock(pool->mutex);
        if (pool->free.empty()) {
            waiter = new Waiter;
            pool->all.push_back(waiter);
        } else {
            waiter = pool->free.back();
            pool->free.pop_back();
        }
    }
    pthread_setspecific(pool->key, waiter);
    return *waiter;
}

}  // namespace plat::kernel

using namespace plat::kernel;

namespace {

class DescriptorObject : public Object {
public:
    explicit DescriptorObject(int fd) : m_fd(fd) {}
    bool IsSignalled() const override { return false; }
    bool GetDescriptor(int& fd, bool& read, bool& write) const override
    {
        fd = m_fd;
        read = m_read;
        write = m_write;
        return true;
    }
    void SetInterest(bool read, bool write)
    {
        m_read = read;
        m_write = write;
    }

private:
    const int m_fd;
    bool m_read = true;
    bool m_write = false;
};

// A wait on several objects of which some are descriptors: the descriptors and
// the waiter's counter are polled, and the other objects wake the poll through
// the counter. Runs with the lock held and returns with it held.
DWORD WaitPolling(std::unique_lock<std::mutex>& lock, Waiter& waiter, Object* const* objects, DWORD count,
                  DWORD milliseconds)
{
    if (waiter.wakeFd < 0) waiter.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int wakeFd = waiter.wakeFd;
    if (wakeFd < 0) {
        SetLastError(EMFILE);
        return WAIT_FAILED;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::array<pollfd, MAXIMUM_WAIT_OBJECTS + 1> entries;
    std::array<DWORD, MAXIMUM_WAIT_OBJECTS> polled;  // the object of each entry after the counter
    bool first = true;
    for (;;) {
        entries[0] = pollfd{wakeFd, POLLIN, 0};
        size_t entryCount = 1;
        for (DWORD i = 0; i < count; ++i) {
            int fd;
            bool read, write;
            if (objects[i]->GetDescriptor(fd, read, write)) {
                if (!read && !write) continue;
                polled[entryCount - 1] = i;
                entries[entryCount++] = {fd, static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
            } else if (objects[i]->IsSignalled()) {
                objects[i]->Consume();
                return WAIT_OBJECT_0 + i;
            }
        }
        // The first poll already waits for the whole time: it returns as soon
        // as something is ready, so no separate look without waiting is needed.
        int waitMs = 0;
        if (milliseconds == INFINITE) {
            waitMs = -1;
        } else if (first) {
            waitMs = static_cast<int>(std::min<DWORD>(milliseconds, INT32_MAX));
        } else {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) return WAIT_TIMEOUT;
            waitMs = static_cast<int>(left);
        }
        waiter.polling = true;
        for (DWORD i = 0; i < count; ++i) objects[i]->AddWaiter(&waiter);
        lock.unlock();
        int ready = ::poll(entries.data(), entryCount, waitMs);
        if (ready < 0 && errno != EINTR) {
            const int error = errno;
            lock.lock();
            for (DWORD i = 0; i < count; ++i) objects[i]->RemoveWaiter(&waiter);
            SetLastError(static_cast<DWORD>(error));
            return WAIT_FAILED;
        }
        if (entries[0].revents & POLLIN) {
            uint64_t value;
            [[maybe_unused]] const ssize_t taken = ::read(wakeFd, &value, sizeof value);
        }
        lock.lock();
        for (DWORD i = 0; i < count; ++i) objects[i]->RemoveWaiter(&waiter);
        // The lowest index that is ready wins: a signalled object or a ready descriptor.
        DWORD best = count;
        for (size_t e = 1; e < entryCount; ++e)
            if (entries[e].revents != 0) {
                best = polled[e - 1];
                break;
            }
        for (DWORD i = 0; i < best; ++i) {
            int fd;
            bool read, write;
            if (!objects[i]->GetDescriptor(fd, read, write) && objects[i]->IsSignalled()) {
                objects[i]->Consume();
                return WAIT_OBJECT_0 + i;
            }
        }
        if (best < count) return WAIT_OBJECT_0 + best;
        if (first && milliseconds == 0) return WAIT_TIMEOUT;
        first = false;
    }
}

}  // namespace

HANDLE CreateDescriptorHandle(int fd)
{
    if (fd < 0) {
        SetLastError(EBADF);
        return nullptr;
    }
    return static_cast<Object*>(new DescriptorObject(fd));
}

BOOL SetDescriptorInterest(HANDLE handle, BOOL read, BOOL write)
{
    auto* object = dynamic_cast<DescriptorObject*>(FromHandle(handle));
    if (!object) {
        SetLastError(EBADF);
        return FALSE;
    }
    std::lock_guard lock(Mutex());
    object->SetInterest(read != FALSE, write != FALSE);
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    Object* object = FromHandle(handle);
    if (!object) {
        SetLastError(EBADF);
        return FALSE;
    }
    object->Release();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(EINVAL);
        return WAIT_FAILED;
    }
    std::array<Object*, MAXIMUM_WAIT_OBJECTS> objects;
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = FromHandle(handles[i]);
        if (!objects[i]) {
            SetLastError(EBADF);
            return WAIT_FAILED;
        }
    }
    // Returns the satisfied index, or count while the wait must go on.
    auto ready = [&]() -> DWORD {
        if (waitAll) {
            for (DWORD i = 0; i < count; ++i)
                if (!objects[i]->IsSignalled()) return count;
            for (DWORD i = 0; i < count; ++i) objects[i]->Consume();
            return 0;
        }
        for (DWORD i = 0; i < count; ++i) {
            if (objects[i]->IsSignalled()) {
                objects[i]->Consume();
                return i;
            }
        }
        return count;
    };

    Waiter& waiter = ThreadWaiter();
    std::unique_lock lock(Mutex());
    if (!waitAll) {
        int fd;
        bool read, write;
        for (DWORD i = 0; i < count; ++i)
            if (objects[i]->GetDescriptor(fd, read, write))
                return WaitPolling(lock, waiter, objects.data(), count, milliseconds);
    }
    DWORD index = ready();
    if (index < count) return WAIT_OBJECT_0 + index;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    waiter.polling = false;
    for (DWORD i = 0; i < count; ++i) objects[i]->AddWaiter(&waiter);
    bool satisfied = true;
    if (milliseconds == INFINITE) {
        waiter.changed.wait(lock, [&] { return (index = ready()) < count; });
    } else {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        satisfied = waiter.changed.wait_until(lock, deadline, [&] { return (index = ready()) < count; });
    }
    for (DWORD i = 0; i < count; ++i) objects[i]->RemoveWaiter(&waiter);
    return satisfied ? WAIT_OBJECT_0 + index : WAIT_TIMEOUT;
}
