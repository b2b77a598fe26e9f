#pragma once
// Reference counts and the reference-counted object base.
#include <atomic>
#include <cstdint>

#include "Utility/CriticalSection.h"

namespace netkit {

// Atomic, so that references may be taken and given back on several threads.
class RefCount {
public:
    void Increment() { m_uiRefCount.fetch_add(1, std::memory_order_relaxed); }
    void Decrement();
    uint32_t GetRefCount() const { return m_uiRefCount.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> m_uiRefCount{0};
};

// A new object holds one reference; the last Release deletes it.
class RefCountedObject {
public:
    RefCountedObject() { m_oRefCount.Increment(); }
    virtual ~RefCountedObject();
    RefCountedObject(const RefCountedObject&) = delete;
    RefCountedObject& operator=(const RefCountedObject&) = delete;

    RefCountedObject* AddRef();
    void Release();
    uint32_t GetRefCount();

private:
    uint32_t m_ulReleased = 0;
    RefCount m_oRefCount;
    CriticalSection m_cs;
};

}  // namespace netkit
