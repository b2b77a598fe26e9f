#pragma once
// Reference counts and the reference-counted object base.
#include <cstdint>

#include "Utility/CriticalSection.h"

namespace netkit {

class RefCount {
public:
    void Increment() { ++m_uiRefCount; }
    void Decrement();
    uint32_t GetRefCount() const { return m_uiRefCount; }

private:
    uint32_t m_uiRefCount = 0;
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
