#include "platwin/WinHandle.h"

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

}  // namespace plat::kernel

using namespace plat::kernel;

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
    std::vector<Object*> objects(count);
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
            for (Object* o : objects)
                if (!o->IsSignalled()) return count;
            for (Object* o : objects) o->Consume();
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

    std::unique_lock lock(Mutex());
    DWORD index = ready();
    if (index < count) return WAIT_OBJECT_0 + index;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    Waiter waiter;
    for (Object* o : objects) o->AddWaiter(&waiter);
    bool satisfied = true;
    if (milliseconds == INFINITE) {
        waiter.changed.wait(lock, [&] { return (index = ready()) < count; });
    } else {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        satisfied = waiter.changed.wait_until(lock, deadline, [&] { return (index = ready()) < count; });
    }
    for (Object* o : objects) o->RemoveWaiter(&waiter);
    return satisfied ? WAIT_OBJECT_0 + index : WAIT_TIMEOUT;
}
