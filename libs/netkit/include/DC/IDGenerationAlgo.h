#pragma once
// IDs unique in the whole session, from pools the primary holds: the primary
// takes them directly, a secondary asks the primary for one at a time. Every
// node marks the IDs it learns of in its own copy of the pools, so that a node
// elected primary goes on above every ID in use.
#include <atomic>
#include <cstdint>

#include "DC/DCAlgorithm.h"
#include "DC/IDGenerator.h"

namespace netkit {

constexpr uint32_t NB_ID_CAT = 2;
constexpr uint32_t ID_CATEGORY_NODE = 0;
constexpr uint32_t ID_CATEGORY_OBJECT = 1;

class IDGenerationAlgo : public DCAlgorithm {
public:
    // A request not answered in this time goes again, to whichever node is
    // primary by then.
    static constexpr uint32_t REQUEST_RETRY_MS = 1000;

    IDGenerationAlgo();

    bool ProcessMessage(Message* pMessage) override;
    void InitAsPrimary() override { BecomePrimary(); }
    void BecomePrimary() override;
    void NewPrimary(PeerNode* pPeer) override;

    // 0 when none could be had.
    uint32_t GetID(uint32_t ulCategory);
    void SetPoolRange(uint32_t ulCategory, uint32_t ulFirst, uint32_t ulLast);
    void SetWorkingRange(uint32_t ulCategory, uint32_t ulFirst, uint32_t ulLast);
    void MarkUsed(uint32_t ulCategory, uint32_t ulID);
    IDGenerator GetPool(uint32_t ulCategory);

private:
    bool CheckCategory(uint32_t ulCategory) const;
    // One ID from the working generator; 0 when it has none.
    uint32_t TakeLocal(uint32_t ulCategory);
    void SendRangeRequest(uint32_t ulCategory);
    void ProcessRangeRequest(Message* pMessage);

    IDGenerator m_aoWorking[NB_ID_CAT];
    IDGenerator m_aoPools[NB_ID_CAT];
    CriticalSection m_cs;
    // Counts the primary changes, so that a waiting request knows to go again.
    std::atomic<uint32_t> m_ulPrimaryChanges{0};
};

}  // namespace netkit
