#pragma once
// IDs unique in the whole session, from pools the primary holds: the primary
// takes them directly, a secondary asks the primary for one at a time. Every
// node marks the IDs it learns of in its own copy of the pools, so that a node
// elected primary goes on above every ID in use. Every node records whom it
// gave IDs to and the IDs it was given, so that a claim to an ID can be
// checked against the grants this node knows of.
#include <atomic>
#include <cstdint>

#include "DC/DCAlgorithm.h"
#include "DC/IDGenerator.h"
#include "DC/IDGrants.h"

namespace netkit {

constexpr uint32_t NB_ID_CAT = 2;
constexpr uint32_t ID_CATEGORY_NODE = 0;
constexpr uint32_t ID_CATEGORY_OBJECT = 1;
// ID 1 is the first primary's.
constexpr uint32_t FIRST_NODE_ID = 2;

class IDGenerationAlgo : public DCAlgorithm {
public:
    // A request not answered in this time goes again, to whichever node is
    // primary by then.
    static constexpr uint32_t REQUEST_RETRY_MS = 1000;
    // What GrantedTo answers for an ID that no node was given yet.
    static constexpr uint32_t ID_NOT_GIVEN = 0xFFFFFFFF;

    IDGenerationAlgo();

    bool ProcessMessage(Message* pMessage) override;
    void InitAsPrimary() override;
    void BecomePrimary() override;
    void NewPrimary(PeerNode* pPeer) override;

    // 0 when none could be had.
    uint32_t GetID(uint32_t ulCategory);
    void SetPoolRange(uint32_t ulCategory, uint32_t ulFirst, uint32_t ulLast);
    void SetWorkingRange(uint32_t ulCategory, uint32_t ulFirst, uint32_t ulLast);
    void MarkUsed(uint32_t ulCategory, uint32_t ulID);
    IDGenerator GetPool(uint32_t ulCategory);
    // The node an ID of the pool was given to, as far as this node knows: one
    // of its own, or, on the primary, any it gave out. ID_NOT_GIVEN for an ID
    // of the pool that the primary which made the session never gave: it saw
    // every grant. NODE_ID_UNDEFINED when this node cannot tell (a primary
    // elected later did not see the grants of the one before).
    uint32_t GrantedTo(uint32_t ulCategory, uint32_t ulID);

private:
    bool CheckCategory(uint32_t ulCategory) const;
    // One ID from the working generator; 0 when it has none.
    uint32_t TakeLocal(uint32_t ulCategory);
    void SendRangeRequest(uint32_t ulCategory);
    void ProcessRangeRequest(Message* pMessage);

    IDGenerator m_aoWorking[NB_ID_CAT];
    IDGenerator m_aoPools[NB_ID_CAT];
    IDGrants m_aoGrants[NB_ID_CAT];
    // The first ID of each pool.
    uint32_t m_aulPoolFirst[NB_ID_CAT] = {};
    // Set on the primary that made the session, which gave every ID out.
    bool m_bSawEveryGrant = false;
    CriticalSection m_cs;
    // Counts the primary changes, so that a waiting request knows to go again.
    std::atomic<uint32_t> m_ulPrimaryChanges{0};
};

}  // namespace netkit
