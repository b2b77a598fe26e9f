#include "Utility/RefCount.h"

#include "Utility/Platform.h"

namespace netkit {

bool RefCount::Decrement()
{
    uint32_t uiCount = m_uiRefCount.load(std::memory_order_relaxed);
    do {
        NK_CHECK(uiCount>0);
        if (uiCount == 0) return false;
    } while (!m_uiRefCount.compare_exchange_weak(uiCount, uiCount - 1, std::memory_order_acq_rel));
    return uiCount == 1;
}

RefCountedObject::~RefCountedObject()
{
    // An object deleted without Release still holds its first reference.
    if (m_ulReleased) return;
    NK_CHECK(m_oRefCount.GetRefCount()==1);
    m_oRefCount.Decrement();
}

RefCountedObject* RefCountedObject::AddRef()
{
    m_oRefCount.Increment();
    return this;
}

void RefCountedObject::Release()
{
    if (!m_oRefCount.Decrement()) return;
    m_ulReleased = 1;
    delete this;
}

uint32_t RefCountedObject::GetRefCount() { return m_oRefCount.GetRefCount(); }

}  // namespace netkit
