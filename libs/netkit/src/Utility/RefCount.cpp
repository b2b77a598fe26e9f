/*
 * Counts references without a lock and destroys a counted object with its last one. Release takes
 * off a reference unless it is the last; the last stays in the count until the destructor removes
 * it. From a count of 2, one Release leaves 1 and the next deletes the object.
 */
#include "Utility/RefCount.h"

#include "Utility/Platform.h"

namespace netkit {

void RefCount::Decrement()
{
    uint32_t uiCount = m_uiRefCount.load(std::memory_order_relaxed);
    do {
        NK_CHECK(uiCount>0);
        // A count of zero stays there instead of wrapping.
        if (uiCount == 0) return;
    } while (!m_uiRefCount.compare_exchange_weak(uiCount, uiCount - 1, std::memory_order_acq_rel));
}

bool RefCount::DecrementUnlessLast()
{
    uint32_t uiCount = m_uiRefCount.load(std::memory_order_acquire);
    do {
        NK_CHECK(uiCount>0);
        if (uiCount == 0) return false;
        // Nobody else holds a reference to take another with.
        if (uiCount == 1) return true;
    } while (!m_uiRefCount.compare_exchange_weak(uiCount, uiCount - 1, std::memory_order_acq_rel,
                                                 std::memory_order_acquire));
    return false;
}

RefCountedObject::~RefCountedObject()
{
    // An object destroyed without Release, such as a local one, must be down to a single
    // reference.
    if (!m_ulReleased) NK_CHECK(m_oRefCount.GetRefCount()==1);
    m_oRefCount.Decrement();
}

RefCountedObject* RefCountedObject::AddRef()
{
    m_oRefCount.Increment();
    return this;
}

void RefCountedObject::Release()
{
    if (!m_oRefCount.DecrementUnlessLast()) return;
    m_ulReleased = 1;
    delete this;
}

uint32_t RefCountedObject::GetRefCount() { return m_oRefCount.GetRefCount(); }

}  // namespace netkit
