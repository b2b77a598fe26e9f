#include "Utility/RefCount.h"

#include "Utility/Platform.h"

namespace netkit {

void RefCount::Decrement()
{
    uint32_t uiCount = m_uiRefCount.load(std::memory_order_relaxed);
    do {
        NK_CHECK(uiCount>0);
        if (uiCount == 0) return;
    } while (!m_uiRefCount.compare_exchange_weak(uiCount, uiCount - 1, std::memory_order_acq_rel));
}

RefCountedObject::~RefCountedObject()
{
    if (!m_ulReleased) NK_CHECK(m_oRefCount.GetRefCount()==1);
    m_oRefCount.Decrement();
}

RefCountedObject* RefCountedObject::AddRef()
{
    ScopedCS lock(m_cs, "RefCountedObject::AddRef");
    m_oRefCount.Increment();
    return this;
}

void RefCountedObject::Release()
{
    {
        ScopedCS lock(m_cs, "RefCountedObject::Release");
        if (m_oRefCount.GetRefCount() != 1) {
            m_oRefCount.Decrement();
            return;
        }
        m_ulReleased = 1;
    }
    delete this;
}

uint32_t RefCountedObject::GetRefCount()
{
    ScopedCS lock(m_cs, "RefCountedObject::GetRefCount");
    return m_oRefCount.GetRefCount();
}

}  // namespace netkit
