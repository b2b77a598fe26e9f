/*
 * Combines several iterators into one that is itself a DOIterator, keeping the merged position as
 * a single cached handle.
 */
#pragma once
// Merges sorted iterators: each handle any of them yields comes once, ascending.
#include <cstdint>
#include <vector>

#include "ObjDup/DOIterator.h"

namespace netkit {

class MultipleIteratorsIterator : public DOIterator {
public:
    explicit MultipleIteratorsIterator(int32_t iNbIterators);
    MultipleIteratorsIterator(const MultipleIteratorsIterator& other);
    ~MultipleIteratorsIterator() override;

    void SetIterator(int32_t iIndex, DOIterator* pIterator, bool bOwned);
    DOIterator* GetIterator(int32_t iIndex) const;
    int32_t GetNbIterators() const { return m_iNbIterators; }

    DOHandle GetCurrent() override;
    // Looks only at the cached handle, so it must be current whenever an input is set or moved.
    bool EndReached() override { return m_hCurrent == INVALID_DOHANDLE; }
    // Constant, so one merge can serve as an input to another.
    bool IsSorted() override { return true; }
    bool Move(uint32_t ulWhere) override;

private:
    void Recompute();

    DOHandle m_hCurrent;
    int32_t m_iNbIterators;
    std::vector<DOIterator*> m_vIterators;
    // Ownership is kept per slot, so owned and borrowed iterators can mix.
    std::vector<bool> m_vOwned;
};

}  // namespace netkit
