/*
 * Keeps a vector of handles together with a log of its changes, so an update can carry either the
 * whole vector or just the log. Mutators log at once; accessors that hand out a writable reference
 * leave a pending op, which CommitPendingOp logs later with the value then present. PackUpdate
 * chooses the form to send. On receipt UnpackUpdate fills the vector or the log, and ApplyOps
 * replays the log. DOGroupMembers adds searching and an optional sorted order. Methods call one
 * another while holding m_cs, so that lock must be re-entrant.
 */
#include "ObjDup/MemberVector.h"

#include <algorithm>

#include "Network/Message.h"
#include "Utility/Platform.h"

namespace netkit {

void MemberVector::Log(uint8_t ucKind, uint32_t ulIndex, DOHandle hValue, uint32_t ulCount)
{
    m_listOps.push_back(MemberChange{ucKind, ulIndex, hValue, ulCount});
}

void MemberVector::SetPending(uint8_t ucKind, int32_t iIndex)
{
    m_ucPendingOp = ucKind;
    m_iPendingOpIndex = iIndex;
    // Cleared for every new pending op; ReadWritable sets it again after its own access.
    m_bPendingFromRead = false;
}

void MemberVector::PushBack(DOHandle hValue)
{
    ScopedCS lock(m_cs, "MemberVector::PushBack");
    m_vhMembers.push_back(hValue);
    Log(MEMBER_OP_APPEND, Size() - 1, hValue);
}

void MemberVector::PopBack()
{
    ScopedCS lock(m_cs, "MemberVector::PopBack");
    if (m_vhMembers.empty()) return;
    m_vhMembers.pop_back();
    // After the removal Size() equals the index the element had. Replaying does not need it, as it
    // just drops the last element.
    Log(MEMBER_OP_REMOVE_LAST, Size(), INVALID_DOHANDLE);
}

void MemberVector::Insert(uint32_t ulPosition, DOHandle hValue)
{
    ScopedCS lock(m_cs, "MemberVector::Insert");
    // A position past the end becomes an append: 10 in a vector of 4 turns into 4, which is logged
    // as 5.
    ulPosition = std::min(ulPosition, Size());
    m_vhMembers.insert(m_vhMembers.begin() + ulPosition, hValue);
    // The applying side inserts before index - 1.
    Log(MEMBER_OP_INSERT, ulPosition + 1, hValue);
}

void MemberVector::Insert(uint32_t ulPosition, uint32_t ulCount, DOHandle hValue)
{
    ScopedCS lock(m_cs, "MemberVector::Insert");
    if (ulCount == 0) return;
    ulPosition = std::min(ulPosition, Size());
    m_vhMembers.insert(m_vhMembers.begin() + ulPosition, ulCount, hValue);
    // The applying side inserts at index - count.
    Log(MEMBER_OP_INSERT_COPIES, ulPosition + ulCount, hValue, ulCount);
}

void MemberVector::Erase(uint32_t ulPosition)
{
    ScopedCS lock(m_cs, "MemberVector::Erase");
    if (ulPosition >= Size()) return;
    m_vhMembers.erase(m_vhMembers.begin() + ulPosition);
    Log(MEMBER_OP_REMOVE_AT, ulPosition, INVALID_DOHANDLE);
}

void MemberVector::Clear()
{
    ScopedCS lock(m_cs, "MemberVector::Clear");
    m_vhMembers.clear();
    // The element that was handed out is gone, so there is no write left to log for it.
    SetPending(0, -1);
    Log(MEMBER_OP_REMOVE_ALL, 0, INVALID_DOHANDLE);
}

DOHandle MemberVector::ReadWritable(uint32_t ulIndex)
{
    ScopedCS lock(m_cs, "MemberVector::ReadWritable");
    if (ulIndex >= m_vhMembers.size()) return INVALID_DOHANDLE;
    // A write that may have gone through an earlier reference is logged first. An op left by a
    // previous read is simply replaced, so walking all members does not log a set for each one.
    if (m_ucPendingOp != 0 && !m_bPendingFromRead) CommitPendingOp();
    const DOHandle hMember = (*this)[ulIndex];
    // Has to follow the access above, because operator[] resets the flag through SetPending.
    m_bPendingFromRead = true;
    return hMember;
}

// The index must be below Size(), as it is not checked here. The reference stays valid only until
// the vector is next resized.
DOHandle& MemberVector::operator[](uint32_t ulIndex)
{
    ScopedCS lock(m_cs, "MemberVector::operator[]");
    SetPending(MEMBER_PENDING_INDEX, static_cast<int32_t>(ulIndex));
    return m_vhMembers[ulIndex];
}

DOHandle& MemberVector::Front()
{
    ScopedCS lock(m_cs, "MemberVector::Front");
    // Only one pending op can be remembered, so the previous one is logged before it is replaced.
    // The vector must not be empty.
    CommitPendingOp();
    SetPending(MEMBER_PENDING_FRONT, 0);
    return m_vhMembers.front();
}

DOHandle& MemberVector::Back()
{
    ScopedCS lock(m_cs, "MemberVector::Back");
    CommitPendingOp();
    SetPending(MEMBER_PENDING_BACK, static_cast<int32_t>(Size()) - 1);
    return m_vhMembers.back();
}

void MemberVector::CommitPendingOp()
{
    ScopedCS lock(m_cs, "MemberVector::CommitPendingOp");
    int32_t iIndex = -1;
    switch (m_ucPendingOp) {
    case MEMBER_PENDING_BACK: iIndex = static_cast<int32_t>(Size()) - 1; break;
    case MEMBER_PENDING_FRONT: iIndex = 0; break;
    case MEMBER_PENDING_ITERATOR: iIndex = m_iPendingOpIndex; break;
    case MEMBER_PENDING_INDEX:
        NK_CHECK(m_iPendingOpIndex!=-1);
        iIndex = m_iPendingOpIndex;
        break;
    default: return;
    }
    // An element removed since it was handed out has nothing left to log.
    if (iIndex >= 0 && static_cast<uint32_t>(iIndex) < Size())
        Log(MEMBER_OP_SET, static_cast<uint32_t>(iIndex), m_vhMembers[iIndex]);
    SetPending(0, -1);
}

bool MemberVector::ApplyOps()
{
    ScopedCS lock(m_cs, "MemberVector::ApplyOps");
    // Checked against the sizes the vector will have, before anything changes.
    uint64_t ui64Size = m_vhMembers.size();
    // This pass only follows the size. With two members, a removal at 1 followed by a set at 1 is
    // refused as a whole, because one member would be left by then. On refusal both the vector and
    // the log stay as they were.
    for (const MemberChange& op : m_listOps) {
        bool bValid = true;
        switch (op.ucKind) {
        case MEMBER_OP_APPEND: ++ui64Size; break;
        // Subtracting bValid takes off one or nothing, so the size cannot wrap below zero.
        case MEMBER_OP_REMOVE_LAST: bValid = ui64Size > 0; ui64Size -= bValid; break;
        case MEMBER_OP_INSERT: bValid = op.ulIndex >= 1 && op.ulIndex - 1 <= ui64Size; ++ui64Size; break;
        case MEMBER_OP_INSERT_COPIES:
            // The count is compared first, so the subtraction that follows cannot wrap.
            bValid = op.ulCount > 0 && op.ulIndex >= op.ulCount && op.ulIndex - op.ulCount <= ui64Size;
            ui64Size += op.ulCount;
            break;
        case MEMBER_OP_NONE: break;
        case MEMBER_OP_REMOVE_AT: bValid = op.ulIndex < ui64Size; ui64Size -= bValid; break;
        case MEMBER_OP_REMOVE_ALL: ui64Size = 0; break;
        case MEMBER_OP_SET: bValid = op.ulIndex < ui64Size; break;
        default: bValid = false; break;
        }
        // Tested after each op, so a log that grows too far and then shrinks again is refused as
        // well.
        if (!bValid || ui64Size > MAX_MEMBERS) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND, 0);
            return false;
        }
    }
    // The first pass has proved each index, so none is checked here. The vector is changed
    // directly because PushBack, Insert and the others would add to the very log being read.
    for (const MemberChange& op : m_listOps) {
        switch (op.ucKind) {
        case MEMBER_OP_APPEND: m_vhMembers.push_back(op.hValue); break;
        case MEMBER_OP_REMOVE_LAST: m_vhMembers.pop_back(); break;
        case MEMBER_OP_INSERT: m_vhMembers.insert(m_vhMembers.begin() + (op.ulIndex - 1), op.hValue); break;
        case MEMBER_OP_INSERT_COPIES:
            m_vhMembers.insert(m_vhMembers.begin() + (op.ulIndex - op.ulCount), op.ulCount, op.hValue);
            break;
        case MEMBER_OP_REMOVE_AT: m_vhMembers.erase(m_vhMembers.begin() + op.ulIndex); break;
        case MEMBER_OP_REMOVE_ALL: m_vhMembers.clear(); break;
        case MEMBER_OP_SET: m_vhMembers[op.ulIndex] = op.hValue; break;
        default: break;
        }
    }
    m_listOps.clear();
    return true;
}

void MemberVector::PackAll(Message& oMsg) const
{
    ScopedCS lock(m_cs, "MemberVector::PackAll");
    oMsg << Size();
    for (DOHandle hMember : m_vhMembers) hMember.Write(oMsg);
}

bool MemberVector::UnpackAll(Message& oMsg)
{
    ScopedCS lock(m_cs, "MemberVector::UnpackAll");
    uint32_t ulCount;
    if (!oMsg.ExtractData(&ulCount, sizeof ulCount)) return false;
    // The count is held against the bytes really left before any memory is reserved: with 40 bytes
    // remaining, a count above 10 is refused.
    if (ulCount > MAX_MEMBERS || ulCount > oMsg.GetRemaining() / sizeof(uint32_t)) {
        oMsg.ExtractData(nullptr, oMsg.GetRemaining() + 1);  // refused: the cursor runs past the end
        return false;
    }
    // Read into a separate vector, so a message that breaks off leaves the present members
    // untouched.
    std::vector<DOHandle> vhMembers(ulCount);
    for (DOHandle& hMember : vhMembers)
        if (!hMember.Read(oMsg)) return false;
    m_vhMembers = std::move(vhMembers);
    return true;
}

void MemberVector::PackOps(Message& oMsg)
{
    ScopedCS lock(m_cs, "MemberVector::PackOps");
    oMsg << static_cast<uint32_t>(m_listOps.size());
    for (const MemberChange& op : m_listOps) {
        // Kind, index, handle and count have to keep the order in which UnpackOps reads them.
        oMsg << op.ucKind << op.ulIndex;
        op.hValue.Write(oMsg);
        oMsg << op.ulCount;
    }
    // The log is handed over by packing, so the same changes are not sent twice.
    m_listOps.clear();
}

bool MemberVector::UnpackOps(Message& oMsg)
{
    ScopedCS lock(m_cs, "MemberVector::UnpackOps");
    // Received changes use the same list as local ones, so whatever was logged here before is
    // discarded.
    m_listOps.clear();
    uint32_t ulCount;
    if (!oMsg.ExtractData(&ulCount, sizeof ulCount)) return false;
    if (ulCount > MAX_MEMBERS || ulCount > oMsg.GetRemaining() / RECORD_SIZE) {
        oMsg.ExtractData(nullptr, oMsg.GetRemaining() + 1);
        return false;
    }
    for (uint32_t i = 0; i < ulCount; ++i) {
        MemberChange op{};
        if (!oMsg.ExtractData(&op.ucKind, 1) || !oMsg.ExtractData(&op.ulIndex, 4) || !op.hValue.Read(oMsg) ||
            !oMsg.ExtractData(&op.ulCount, 4)) {
            // An incomplete log is dropped in full, as later changes rely on the earlier ones.
            m_listOps.clear();
            return false;
        }
        m_listOps.push_back(op);
    }
    return true;
}

void MemberVector::PackUpdate(Message& oMsg, bool bForceFull)
{
    ScopedCS lock(m_cs, "MemberVector::PackUpdate");
    if (PreferFullUpdate() || bForceFull) m_bDeltaMode = false;
    if (m_bDeltaMode) {
        // Brings the last handed-out element into the log before it is packed. The full form needs
        // no such step, since it writes the current values.
        CommitPendingOp();
        oMsg << uint8_t{MEMBER_UPDATE_DELTA};
        PackOps(oMsg);
    } else {
        oMsg << uint8_t{MEMBER_UPDATE_FULL};
        PackAll(oMsg);
        // The whole vector already contains these changes; replaying them on top of it would apply
        // them twice.
        m_listOps.clear();
    }
    if (!bForceFull) {
        // A forced full update leaves delta mode off, so a forced call followed by two normal ones
        // sends full, full and then, unless a full update is preferred, delta.
        m_bDeltaMode = true;
        m_ucPendingOp = 0;
    } else {
        SetPending(0, -1);
    }
}

bool MemberVector::UnpackUpdate(Message& oMsg)
{
    ScopedCS lock(m_cs, "MemberVector::UnpackUpdate");
    uint8_t ucMode;
    if (!oMsg.ExtractData(&ucMode, sizeof ucMode)) return false;
    if (ucMode == MEMBER_UPDATE_FULL) {
        // A refused log left behind must not be applied to the new vector.
        if (!UnpackAll(oMsg)) return false;
        m_listOps.clear();
        return true;
    }
    if (ucMode == MEMBER_UPDATE_DELTA) return UnpackOps(oMsg);
    return true;
}

void DOGroupMembers::Add(DOHandle hNewDO)
{
    ScopedCS lock(m_cs, "DOGroupMembers::Add");
    // Comes before the insertion, which may shift the handed-out element away from its remembered
    // index and so lose the write.
    CommitPendingOp();
    if (!m_bKeepSorted) {
        PushBack(hNewDO);
        m_bSorted = false;
    } else {
        // Needs the members to be in order already. Duplicates are kept: adding 5 to 2, 5, 5, 9
        // inserts it at position 1, before its equals.
        const auto it = std::lower_bound(m_vhMembers.begin(), m_vhMembers.end(), hNewDO);
        Insert(static_cast<uint32_t>(it - m_vhMembers.begin()), hNewDO);
    }
    NK_CHECK(Find(hNewDO));
}

bool DOGroupMembers::Remove(DOHandle hDO)
{
    ScopedCS lock(m_cs, "DOGroupMembers::Remove");
    uint32_t ulPosition;
    // Finds the first match, so one call removes one occurrence of a repeated handle.
    if (!Find(hDO, &ulPosition)) return false;
    CommitPendingOp();
    Erase(ulPosition);
    return true;
}

bool DOGroupMembers::Find(DOHandle hDO, uint32_t* pulPosition) const
{
    ScopedCS lock(m_cs, "DOGroupMembers::Find");
    // A linear search, which works whether or not the members are sorted.
    const auto it = std::find(m_vhMembers.begin(), m_vhMembers.end(), hDO);
    if (it == m_vhMembers.end()) return false;
    if (pulPosition) *pulPosition = static_cast<uint32_t>(it - m_vhMembers.begin());
    return true;
}

void DOGroupMembers::PackFields(Message& oMsg, bool bDiscovery)
{
    ScopedCS lock(m_cs, "DOGroupMembers::PackFields");
    // A newcomer gets the whole vector; the stations that already hold the
    // group get the whole vector with the next update too, as the log it
    // replaces is gone.
    PackUpdate(oMsg, bDiscovery);
}

bool DOGroupMembers::UnpackFields(Message& oMsg)
{
    ScopedCS lock(m_cs, "DOGroupMembers::UnpackFields");
    // A whole vector replaces the members only once it was read in full.
    return UnpackUpdate(oMsg) && ApplyOps();
}

}  // namespace netkit
