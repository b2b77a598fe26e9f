#pragma once
// Reference counts and the reference-counted object base.
#include <atomic>
#include <cstdint>


namespace netkit {

// Atomic, so that references may be taken and given back on several threads.
class RefCount {
public:
    void Increment() { m_uiRefCount.fetch_add(1, std::memory_order_relaxed); }
    void Decrement();
    // Gives back a reference unless it is the last: true, with the count left
    // at 1, for the last one.
    bool DecrementUnlessLast();
    uint32_t GetRefCount() const { return m_uiRefCount.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> m_uiRefCount{0};
};

// A new object holds one reference; the last Release deletes it, the count
// still at 1. A caller takes a reference only while it holds one, so the count
// alone decides which Release is the last: datagrams and packets make many of
// these objects, and they carry no lock of their own.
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
};

}  // namespace netkit
