#pragma once
// Iterators over the handles of duplicated objects, narrowed by a filter. After
// GotoStart or Advance an iterator stands on an accepted element or at its end.
#include <cstdint>

#include "ObjDup/DOHandle.h"

namespace netkit {

class DOFilter;

enum DOIteratorMove : uint32_t {
    DOITERATOR_MOVE_START = 0,
    DOITERATOR_MOVE_END = 1,
    DOITERATOR_MOVE_NEXT = 2,
};

class DOIterator {
public:
    explicit DOIterator(DOFilter* pFilter = nullptr) : m_pFilter(pFilter) {}
    DOIterator(const DOIterator& other) : m_pFilter(other.m_pFilter) {}
    DOIterator& operator=(const DOIterator&) = delete;
    virtual ~DOIterator() = default;

    // 0 with "An access beyond the end of the collection has occured" at the end.
    virtual DOHandle GetCurrent() = 0;
    virtual bool EndReached() = 0;
    // Whether elements come in ascending handle order.
    virtual bool IsSorted() = 0;
    virtual bool Move(uint32_t ulWhere) = 0;

    void GotoStart();
    void Advance(bool bStay = false);
    void GotoEnd() { Move(DOITERATOR_MOVE_END); }
    // The accepted elements; leaves the iterator at its end.
    uint32_t Count();

    void SetUserData(void* pData) { m_pUserData = pData; }
    void* GetUserData() const { return m_pUserData; }
    DOFilter* GetFilter() const { return m_pFilter; }

private:
    DOFilter* m_pFilter;
    void* m_pUserData = nullptr;
};

}  // namespace netkit
