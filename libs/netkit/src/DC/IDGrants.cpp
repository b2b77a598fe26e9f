#include "DC/IDGrants.h"

#include <iterator>

namespace netkit {

void IDGrants::Record(uint32_t ulFirst, uint32_t ulLast, uint32_t ulNode)
{
    if (ulFirst == 0 || ulLast < ulFirst) return;
    // A grant is never given twice by one primary: one that overlaps a run
    // (a primary elected after another that gave the same IDs) takes over
    // only the IDs no run holds yet.
    auto it = m_mRuns.upper_bound(ulFirst);
    if (it != m_mRuns.begin()) {
        auto itBefore = std::prev(it);
        if (itBefore->second.ulLast >= ulFirst) {
            if (itBefore->second.ulLast >= ulLast) return;
            ulFirst = itBefore->second.ulLast + 1;
        } else if (itBefore->second.ulLast + 1 == ulFirst && itBefore->second.ulNode == ulNode &&
                   (it == m_mRuns.end() || it->first > ulLast)) {
            itBefore->second.ulLast = ulLast;
            return;
        }
    }
    if (it != m_mRuns.end() && it->first <= ulLast) ulLast = it->first - 1;
    m_mRuns[ulFirst] = Run{ulLast, ulNode};
}

uint32_t IDGrants::Find(uint32_t ulID) const
{
    auto it = m_mRuns.upper_bound(ulID);
    if (it == m_mRuns.begin()) return 0;
    --it;
    return ulID <= it->second.ulLast ? it->second.ulNode : 0;
}

}  // namespace netkit
