#pragma once
// The primary's count of a barrier: the nodes of the cluster, those that
// arrived at the open barrier, and how many are still expected.
#include <cstdint>
#include <vector>

#include "Utility/Callback.h"
#include "Utility/CriticalSection.h"

namespace netkit {

constexpr uint32_t BARRIER_ID_NONE = 0xFFFFFFFE;
constexpr uint32_t BARRIER_ID_ANY = 0xFFFFFFFF;

class Barrier {
public:
    Barrier() = default;
    Barrier(const Barrier&) = delete;
    Barrier& operator=(const Barrier&) = delete;

    void AddNode(uint32_t ulID);
    void RemoveNode(uint32_t ulID);
    // False with "Mismatched barrier ID" when another barrier is open.
    bool Arrive(uint32_t ulNodeID, uint32_t ulBarrierID);
    void SetReleaseCallback(CallbackFunction pfCallback, void* pContext);

    uint32_t NbNodes();
    uint32_t NbWaitingNodes();
    uint32_t GetCount();
    uint32_t GetCurrent();

private:
    // Under the lock.
    void Release();
    void CheckCount();

    uint32_t m_ulCurrent = BARRIER_ID_NONE;
    CriticalSection m_cs;
    std::vector<uint32_t> m_vNodes;
    std::vector<uint32_t> m_vWaiting;
    uint32_t m_ulCount = 0;
    Callback m_oRelease;
};

}  // namespace netkit
