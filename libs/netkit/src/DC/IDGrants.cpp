#include "DC/IDGrants.h"

#include <iterator>

namespace netkit {

void IDGrants::Record(uint32_t ulFirst, uint32_t ulLast, uint32_t ulNode)
{
    if (ulFirst == 0 || ulLast < ulFirst) return;
    // A grant is never given twice by one primary: one that overlaps runs (a
    // primary elected after another that gave the same IDs) takes over only
    // the IDs no run holds yet, in every gap between them.
    auto it = m_mRuns.upper_bound(ulFirst);
    if (it != m_mRuns.begin()) --it;
    uint32_t ulNext = ulFirst;  // the first ID of the grant not settled yet
    for (;;) {
        if (it != m_mRuns.end() && it->first <= ulNext) {
            if (it->second.ulLast >= ulLast) return;
            if (it->second.ulLast >= ulNext) ulNext = it->second.ulLast + 1;
            ++it;
            continue;
        }
        const uint32_t ulGapLast = it != m_mRuns.end() && it->first <= ulLast ? it->first - 1 : ulLast;
        it = Hold(ulNext, ulGapLast, ulNode, it);
        if (ulGapLast == ulLast) return;
        ulNext = ulGapLast + 1;
    }
}

IDGrants::Runs::iterator IDGrants::Hold(uint32_t ulFirst, uint32_t ulLast, uint32_t ulNode, Runs::iterator itNext)
{
    // Joined to the runs of the same node it touches, so that IDs given one at
    // a time stay one run.
    Runs::iterator itRun;
    if (itNext != m_mRuns.begin() && std::prev(itNext)->second.ulLast + 1 == ulFirst &&
        std::prev(itNext)->second.ulNode == ulNode) {
        itRun = std::prev(itNext);
        itRun->second.ulLast = ulLast;
    } else {
        itRun = m_mRuns.emplace_hint(itNext, ulFirst, Run{ulLast, ulNode});
    }
    if (itNext != m_mRuns.end() && itNext->first - 1 == ulLast && itNext->second.ulNode == ulNode) {
        itRun->second.ulLast = itNext->second.ulLast;
        m_mRuns.erase(itNext);
    }
    return itRun;
}

uint32_t IDGrants::Find(uint32_t ulID) const
{
    auto it = m_mRuns.upper_bound(ulID);
    if (it == m_mRuns.begin()) return 0;
    --it;
    return ulID <= it->second.ulLast ? it->second.ulNode : 0;
}

}  // namespace netkit
