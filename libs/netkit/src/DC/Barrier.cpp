/*
 * Counts the nodes that reach a barrier and releases them together when none is missing. Arrive
 * and RemoveNode lower the count, and whichever brings it to zero calls Release, which reports
 * each waiting node to the callback and rearms the barrier for the next round. With three nodes
 * the count goes 3, 2, 1, 0 and back to 3. All state is guarded by m_cs.
 */
#include "DC/Barrier.h"

#include <algorithm>

#include "DCTrace.h"
#include "Utility/Platform.h"

namespace netkit {

// Must hold after a change of the node list: the count is the number of nodes still missing.
void Barrier::CheckCount()
{
    NK_CHECK(m_ulCount == m_vNodes.size() - m_vWaiting.size());
}

void Barrier::AddNode(uint32_t ulID)
{
    ScopedCS lock(m_cs, "Barrier::AddNode");
    m_vNodes.push_back(ulID);
    ++m_ulCount;
    CheckCount();
}

// With three nodes and one waiting, the count is 2. Removing the waiting node leaves it at 2,
// since two others are still missing; removing one of those lowers it to 1.
void Barrier::RemoveNode(uint32_t ulID)
{
    ScopedCS lock(m_cs, "Barrier::RemoveNode");
    const size_t nNodes = m_vNodes.size();
    m_vNodes.erase(std::remove(m_vNodes.begin(), m_vNodes.end(), ulID), m_vNodes.end());
    const size_t nRemoved = nNodes - m_vNodes.size();
    const size_t nWaiting = m_vWaiting.size();
    m_vWaiting.erase(std::remove(m_vWaiting.begin(), m_vWaiting.end(), ulID), m_vWaiting.end());
    const size_t nWasWaiting = nWaiting - m_vWaiting.size();
    // A node that had not arrived was still expected.
    if (nRemoved > nWasWaiting) m_ulCount -= static_cast<uint32_t>(nRemoved - nWasWaiting);
    CheckCount();
    // The departing node may have been the last one missing, so the others are let go here. With
    // no barrier open there is nobody to release.
    if (m_ulCount == 0 && m_ulCurrent != BARRIER_ID_NONE) Release();
}

// Returns false, and does not record the node, when its barrier ID conflicts with the open one.
bool Barrier::Arrive(uint32_t ulNodeID, uint32_t ulBarrierID)
{
    ScopedCS lock(m_cs, "Barrier::Arrive");
    // The first arrival opens the barrier and fixes its ID.
    if (m_ulCurrent == BARRIER_ID_NONE) {
        NK_CHECK(m_vWaiting.empty());
        NK_CHECK(!m_vNodes.empty());
        NK_CHECK(m_ulCount == m_vNodes.size());
        m_ulCurrent = ulBarrierID;
    } else {
        // BARRIER_ID_ANY matches whatever the others name, and the first definite ID replaces it.
        // After ANY and then 5, an arrival for 6 is refused.
        if (m_ulCurrent == BARRIER_ID_ANY) m_ulCurrent = ulBarrierID;
        if (m_ulCurrent != ulBarrierID && m_ulCurrent != BARRIER_ID_ANY && ulBarrierID != BARRIER_ID_ANY) {
            SystemError::SetLast(0, 0, SYSTEMERROR_DC_MISMATCHED_BARRIER_ID, 0);
            return false;
        }
    }
    // A node counts once, however often its arrival comes.
    if (std::find(m_vWaiting.begin(), m_vWaiting.end(), ulNodeID) != m_vWaiting.end()) return true;
    m_vWaiting.push_back(ulNodeID);
    if (m_ulCount > 0) --m_ulCount;
    if (m_ulCount == 0 && m_ulCurrent != BARRIER_ID_NONE) Release();
    return true;
}

// The caller must hold m_cs. The callback runs under that lock and before the state is reset, so
// it must not change the lists walked here.
void Barrier::Release()
{
    NK_CHECK(m_ulCount == 0);
    NK_CHECK(m_ulCurrent != BARRIER_ID_NONE);
    const uint32_t ulReleased = m_ulCurrent;
    for (uint32_t ulNode : m_vWaiting) {
        uint32_t ulArgument = ulNode;
        if (m_oRelease.GetFunction()) m_oRelease.Call(&ulArgument);
    }
    m_vWaiting.clear();
    NK_TRACE(DC_TRACE_BARRIER, "Barrier %d has been released", static_cast<int>(ulReleased));
    m_ulCurrent = BARRIER_ID_NONE;
    m_ulCount = static_cast<uint32_t>(m_vNodes.size());
}

void Barrier::SetReleaseCallback(CallbackFunction pfCallback, void* pContext)
{
    ScopedCS lock(m_cs, "Barrier::SetReleaseCallback");
    m_oRelease.Set(pfCallback, pContext);
}

uint32_t Barrier::NbNodes()
{
    ScopedCS lock(m_cs, "Barrier::NbNodes");
    return static_cast<uint32_t>(m_vNodes.size());
}

uint32_t Barrier::NbWaitingNodes()
{
    ScopedCS lock(m_cs, "Barrier::NbWaitingNodes");
    return static_cast<uint32_t>(m_vWaiting.size());
}

uint32_t Barrier::GetCount()
{
    ScopedCS lock(m_cs, "Barrier::GetCount");
    return m_ulCount;
}

uint32_t Barrier::GetCurrent()
{
    ScopedCS lock(m_cs, "Barrier::GetCurrent");
    return m_ulCurrent;
}

}  // namespace netkit
