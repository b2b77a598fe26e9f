/*
 * Gives out IDs by category so that nodes need not agree on each one. A node takes from its
 * working range; a secondary whose range is empty asks the primary, which cuts a range from its
 * own and answers with it. Beside the working ranges, each node keeps pools, moved past IDs it
 * learns are in use, which become its working ranges if it turns primary, and a record of which
 * node was granted what. All three are guarded by m_cs, and 0 stands for no ID throughout.
 */
#include "DC/IDGenerationAlgo.h"

#include "DC/Cluster.h"
#include "DC/Fault.h"
#include "DC/PeerNode.h"
#include "DCTrace.h"
#include "Utility/Platform.h"

namespace netkit {

// The range is kept half open: m_ulEnd is one past the last ID, so the bound on ulLast leaves room
// for the addition.
void IDGenerator::SetRange(uint32_t ulFirst, uint32_t ulLast)
{
    Platform::SystemCheck(ulLast <= MAXID, "idLast<=MAXID", __FILE__, __LINE__);
    m_ulNext = ulFirst;
    m_ulEnd = ulLast + 1;
}

// Takes the whole count or nothing. With m_ulNext at 5, a count of 3 gives 5 to 7 and moves
// m_ulNext to 8; on failure the range and the output arguments stay as they were.
bool IDGenerator::AllocateRange(uint32_t ulCount, uint32_t& ulFirst, uint32_t& ulLast)
{
    if (ulCount == 0 || ulCount > Available()) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_OUT_OF_ID, 0);
        return false;
    }
    ulFirst = m_ulNext;
    ulLast = m_ulNext + ulCount - 1;
    m_ulNext = ulLast + 1;
    return true;
}

bool IDGenerator::AllocateOne(uint32_t& ulID)
{
    uint32_t ulFirst = 0, ulLast = 0;
    if (!AllocateRange(1, ulFirst, ulLast)) return false;
    NK_CHECK(ulFirst == ulLast);
    ulID = ulFirst;
    return true;
}

void IDGenerator::MarkUsed(uint32_t ulID)
{
    // The largest ID has no successor to move to.
    if (ulID > MAXID) return;
    // Everything up to ulID is skipped, even IDs that were not given out. With next 5 and end 21,
    // marking 10 moves next to 11; with end 8, both become 11, which leaves an empty range and not
    // a negative one.
    if (m_ulNext <= ulID) m_ulNext = ulID + 1;
    if (m_ulEnd < ulID + 1) m_ulEnd = ulID + 1;
}

IDGenerationAlgo::IDGenerationAlgo()
{
    // Only node IDs get a range here; other categories get theirs through SetPoolRange.
    m_aoPools[ID_CATEGORY_NODE].SetRange(FIRST_NODE_ID, MAXID);
    m_aulPoolFirst[ID_CATEGORY_NODE] = FIRST_NODE_ID;
}

bool IDGenerationAlgo::CheckCategory(uint32_t ulCategory) const
{
    NK_CHECK(ulCategory < NB_ID_CAT);
    return ulCategory < NB_ID_CAT;
}

void IDGenerationAlgo::BecomePrimary()
{
    ScopedCS lock(m_cs, "IDGenerationAlgo::BecomePrimary");
    // Copying the pools makes the new primary start after the IDs it knows to be used, not from
    // what was left of its small secondary range.
    for (uint32_t i = 0; i < NB_ID_CAT; ++i) m_aoWorking[i] = m_aoPools[i];
    ++m_ulPrimaryChanges;
}

void IDGenerationAlgo::InitAsPrimary()
{
    BecomePrimary();
    ScopedCS lock(m_cs, "IDGenerationAlgo::InitAsPrimary");
    // A primary that started the cluster has recorded the grants from the beginning; one that took
    // over may have missed some, so this is not set in BecomePrimary.
    m_bSawEveryGrant = true;
}

void IDGenerationAlgo::NewPrimary(PeerNode*) { ++m_ulPrimaryChanges; }

void IDGenerationAlgo::SetPoolRange(uint32_t ulCategory, uint32_t ulFirst, uint32_t ulLast)
{
    if (!CheckCategory(ulCategory)) return;
    ScopedCS lock(m_cs, "IDGenerationAlgo::SetPoolRange");
    m_aoPools[ulCategory].SetRange(ulFirst, ulLast);
    m_aulPoolFirst[ulCategory] = ulFirst;
}

void IDGenerationAlgo::SetWorkingRange(uint32_t ulCategory, uint32_t ulFirst, uint32_t ulLast)
{
    if (!CheckCategory(ulCategory)) return;
    ScopedCS lock(m_cs, "IDGenerationAlgo::SetWorkingRange");
    m_aoWorking[ulCategory].SetRange(ulFirst, ulLast);
}

void IDGenerationAlgo::MarkUsed(uint32_t ulCategory, uint32_t ulID)
{
    if (!CheckCategory(ulCategory)) return;
    NK_TRACE(DC_TRACE_CLUSTER, "*********** ID %d should not be assigned by %d", static_cast<int>(ulID),
             static_cast<int>(LocalID()));
    ScopedCS lock(m_cs, "IDGenerationAlgo::MarkUsed");
    m_aoPools[ulCategory].MarkUsed(ulID);
}

IDGenerator IDGenerationAlgo::GetPool(uint32_t ulCategory)
{
    if (!CheckCategory(ulCategory)) return IDGenerator();
    ScopedCS lock(m_cs, "IDGenerationAlgo::GetPool");
    return m_aoPools[ulCategory];
}

// Returns the node holding the ID if a grant is recorded. Without one, ID_NOT_GIVEN is a firm
// answer that needs a primary with a full record and an ID inside the pool; otherwise the result
// is NODE_ID_UNDEFINED, meaning this node cannot tell.
uint32_t IDGenerationAlgo::GrantedTo(uint32_t ulCategory, uint32_t ulID)
{
    if (!CheckCategory(ulCategory)) return NODE_ID_UNDEFINED;
    ScopedCS lock(m_cs, "IDGenerationAlgo::GrantedTo");
    if (const uint32_t ulNode = m_aoGrants[ulCategory].Find(ulID)) return ulNode;
    const bool bInPool = ulID >= m_aulPoolFirst[ulCategory] && ulID < m_aoPools[ulCategory].GetEnd();
    return m_bSawEveryGrant && bInPool && GetCluster()->GetRole() == CLUSTER_ROLE_PRIMARY ? ID_NOT_GIVEN
                                                                                          : NODE_ID_UNDEFINED;
}

uint32_t IDGenerationAlgo::TakeLocal(uint32_t ulCategory)
{
    ScopedCS lock(m_cs, "IDGenerationAlgo::TakeLocal");
    IDGenerator& oWorking = m_aoWorking[ulCategory];
    uint32_t ulID = 0;
    // Testing Available first keeps a merely used-up range from setting the out-of-ID error, since
    // GetID can still ask the primary.
    if (oWorking.Available() == 0 || !oWorking.AllocateOne(ulID)) return 0;
    m_aoGrants[ulCategory].Record(ulID, ulID, LocalID());
    NK_TRACE(DC_TRACE_CLUSTER, "Allocated the ID %d in the CatID context <%d,%d>", static_cast<int>(ulID),
             static_cast<int>(ulCategory >> 16), static_cast<int>(ulCategory & 0xFFFF));
    return ulID;
}

void IDGenerationAlgo::SendRangeRequest(uint32_t ulCategory)
{
    Message* pRequest = CreateMessage();
    *pRequest << LocalID() << ulCategory << uint32_t{1};
    Cluster* pCluster = GetCluster();
    // Read before the send, so that a failure is charged to the node that was primary when the
    // request went out.
    const uint32_t ulPrimary = pCluster->GetPrimaryID();
    if (!pCluster->SendToPrimary(pRequest)) Fault::Signal(pCluster, ulPrimary, FAULT_COMMUNICATION_PROBLEM);
    delete pRequest;
}

// Returns 0 when the category is invalid, the IDs are exhausted or the cluster is leaving.
// Otherwise it may block, asking again every REQUEST_RETRY_MS until an answer arrives or this node
// becomes primary.
uint32_t IDGenerationAlgo::GetID(uint32_t ulCategory)
{
    if (!CheckCategory(ulCategory)) return 0;
    if (const uint32_t ulID = TakeLocal(ulCategory)) return ulID;
    Cluster* pCluster = GetCluster();
    // From here on the loop is left by break and not by return, so that EndRequest runs on every
    // normal way out.
    BeginRequest();
    uint32_t ulID = 0;
    for (;;) {
        // A node that is, or has become, primary gives out its own IDs.
        if (pCluster->GetRole() != CLUSTER_ROLE_SECONDARY) {
            ulID = TakeLocal(ulCategory);
            break;
        }
        const uint32_t ulChanges = m_ulPrimaryChanges;
        SendRangeRequest(ulCategory);
        Message* pAnswer = nullptr;
        if (!WaitForResponse(pAnswer, REQUEST_RETRY_MS)) {
            // Lost, or its primary is gone: asked again, of the primary of now.
            if (ulChanges != m_ulPrimaryChanges)
                NK_TRACE(DC_TRACE_CLUSTER, "The primary changed: the ID request goes to node %d",
                         static_cast<int>(pCluster->GetPrimaryID()));
            continue;
        }
        // The wait ended without a message, which is expected only while the cluster is leaving.
        if (!pAnswer) {
            NK_CHECK(pCluster->IsLeaving());
            break;
        }
        uint32_t ulAnswerCategory = 0, ulFirst = 0, ulLast = 0;
        const bool bRead = ReadFields(*pAnswer, ulAnswerCategory, ulFirst, ulLast);
        // The values have been copied out by now, so the answer can be released before they are
        // checked.
        ReleaseResponse(pAnswer);
        if (!bRead || ulAnswerCategory != ulCategory || ulFirst > ulLast || ulLast > MAXID) {
            Refuse("range answer");
            continue;
        }
        NK_TRACE(DC_TRACE_CLUSTER, "Received a new ID range: <%d,%d>", static_cast<int>(ulFirst),
                 static_cast<int>(ulLast));
        // The range <0,0> passes the checks above and is how the primary says it has no IDs left.
        if (ulFirst == 0) break;
        {
            ScopedCS lock(m_cs, "IDGenerationAlgo::GetID");
            // The pool is moved past the range too, so that this node will not give the same IDs
            // again if it becomes primary. The block ends before TakeLocal, which takes the lock
            // itself.
            m_aoWorking[ulCategory].SetRange(ulFirst, ulLast);
            m_aoPools[ulCategory].MarkUsed(ulLast);
            m_aoGrants[ulCategory].Record(ulFirst, ulLast, LocalID());
        }
        ulID = TakeLocal(ulCategory);
        NK_CHECK(ulID != 0);
        break;
    }
    EndRequest();
    return ulID;
}

bool IDGenerationAlgo::ProcessMessage(Message* pMessage)
{
    switch (GetCluster()->GetRole()) {
    case CLUSTER_ROLE_PRIMARY:
        ProcessRangeRequest(pMessage);
        return true;
    // Returns false when SignalResponse accepts the message for the thread waiting in GetID, which
    // releases it there.
    case CLUSTER_ROLE_SECONDARY: return !SignalResponse(pMessage);
    default:
        NK_CHECK(false);
        return true;
    }
}

void IDGenerationAlgo::ProcessRangeRequest(Message* pMessage)
{
    uint32_t ulRequester = 0, ulCategory = 0, ulCount = 0;
    if (!ReadFields(*pMessage, ulRequester, ulCategory, ulCount) || ulCategory >= NB_ID_CAT || ulCount == 0) {
        Refuse("range request");
        return;
    }
    NK_TRACE(DC_TRACE_CLUSTER, "Node %d requests an ID range in the category %d", static_cast<int>(ulRequester),
             static_cast<int>(ulCategory));
    uint32_t ulFirst = 0, ulLast = 0;
    {
        ScopedCS lock(m_cs, "IDGenerationAlgo::ProcessRangeRequest");
        if (!m_aoWorking[ulCategory].AllocateRange(ulCount, ulFirst, ulLast)) {
            NK_TRACE(DC_TRACE_CLUSTER, "Not enough ID available.  Returning a NULL range.");
            // A failed allocation is still answered, since a requester left without a reply would
            // keep asking.
            ulFirst = ulLast = 0;
        } else {
            // Allocation, pool and grant change under one lock, so GrantedTo cannot see an ID as
            // taken but without its owner.
            m_aoPools[ulCategory].MarkUsed(ulLast);
            m_aoGrants[ulCategory].Record(ulFirst, ulLast, ulRequester);
        }
    }
    Message* pAnswer = CreateMessage();
    *pAnswer << ulCategory << ulFirst << ulLast;
    SendToNode(pAnswer, ulRequester, false, true, true);
}

}  // namespace netkit
