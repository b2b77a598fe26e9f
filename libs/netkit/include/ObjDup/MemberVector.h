#pragma once
// A vector of handles that logs its changes, so that a duplica's copy follows
// the master's through short change logs instead of the whole vector.
#include <cstdint>
#include <list>
#include <vector>

#include "ObjDup/DOHandle.h"
#include "ObjDup/DataSet.h"
#include "Utility/CriticalSection.h"

namespace netkit {

class Message;

// Kinds of change records (on the wire) and of pending modifications (never).
enum MemberOpKind : uint8_t {
    MEMBER_PENDING_BACK = 4,
    MEMBER_PENDING_FRONT = 5,
    MEMBER_OP_APPEND = 8,
    MEMBER_OP_INVALID = 9,
    MEMBER_OP_REMOVE_LAST = 10,
    MEMBER_OP_INSERT = 11,
    MEMBER_OP_INSERT_COPIES = 12,
    MEMBER_OP_NONE = 13,
    MEMBER_OP_REMOVE_AT = 14,
    MEMBER_OP_REMOVE_ALL = 15,
    MEMBER_OP_SET = 16,
    MEMBER_PENDING_ITERATOR = 16,
    MEMBER_PENDING_INDEX = 17,
};

// 13 bytes on the wire: kind, index, value, count.
struct MemberChange {
    uint8_t ucKind;
    uint32_t ulIndex;
    DOHandle hValue;
    uint32_t ulCount = 1;
    bool operator==(const MemberChange&) const = default;
};

enum MemberUpdateMode : uint8_t {
    MEMBER_UPDATE_DELTA = 0,
    MEMBER_UPDATE_FULL = 1,
};

// Its changes, the change log and the pending modification are kept under the
// vector's own lock: a group's members are read by the threads that send to
// its stations while the session changes them.
class MemberVector {
public:
    static constexpr uint32_t RECORD_SIZE = 13;
    // What a received vector or log may hold: more stations than a session has.
    static constexpr uint32_t MAX_MEMBERS = 0x10000;

    MemberVector() = default;
    MemberVector(const MemberVector&) = delete;
    MemberVector& operator=(const MemberVector&) = delete;

    // Changes, each logged.
    void PushBack(DOHandle hValue);
    void PopBack();
    // Inserts before position ulPosition.
    void Insert(uint32_t ulPosition, DOHandle hValue);
    void Insert(uint32_t ulPosition, uint32_t ulCount, DOHandle hValue);
    void Erase(uint32_t ulPosition);
    void Clear();
    // Writable access; the change is logged by the next commit, with the value
    // the element holds then. Indexing replaces an uncommitted access (reads
    // through it are common); the first and last elements commit it first.
    DOHandle& operator[](uint32_t ulIndex);
    DOHandle& Front();
    DOHandle& Back();

    DOHandle At(uint32_t ulIndex) const
    {
        ScopedCS lock(m_cs, "MemberVector::At");
        return m_vhMembers[ulIndex];
    }
    uint32_t Size() const
    {
        ScopedCS lock(m_cs, "MemberVector::Size");
        return static_cast<uint32_t>(m_vhMembers.size());
    }
    // Reads through the writable access, in one locked step: the member, or
    // INVALID_DOHANDLE past the end. The read becomes the pending modification
    // (kind 17), replacing an earlier read's; a pending write is committed
    // first, so that a read on another thread never hides it.
    DOHandle ReadWritable(uint32_t ulIndex);
    // A copy of the members.
    std::vector<DOHandle> GetMembers() const
    {
        ScopedCS lock(m_cs, "MemberVector::GetMembers");
        return m_vhMembers;
    }
    // Held across several steps that must see one state of the vector.
    CriticalSection& GetLock() const { return m_cs; }

    // Applies the received log in order and empties it. A record whose kind or
    // index does not fit refuses the whole log: nothing is applied, false.
    bool ApplyOps();
    const std::list<MemberChange>& GetOps() const { return m_listOps; }
    bool PreferFullUpdate() const
    {
        ScopedCS lock(m_cs, "MemberVector::PreferFullUpdate");
        return m_listOps.size() >= m_vhMembers.size();
    }
    void PackAll(Message& oMsg) const;
    bool UnpackAll(Message& oMsg);
    void PackOps(Message& oMsg);
    bool UnpackOps(Message& oMsg);
    void CommitPendingOp();
    void PackUpdate(Message& oMsg, bool bForceFull);
    bool UnpackUpdate(Message& oMsg);
    bool operator==(const MemberVector& other) const { return GetMembers() == other.GetMembers(); }

    uint8_t GetPendingOp() const { return m_ucPendingOp; }
    bool IsDeltaMode() const { return m_bDeltaMode; }

protected:
    void Log(uint8_t ucKind, uint32_t ulIndex, DOHandle hValue, uint32_t ulCount = 1);
    void SetPending(uint8_t ucKind, int32_t iIndex);

    std::list<MemberChange> m_listOps;
    bool m_bDeltaMode = true;
    uint8_t m_ucPendingOp = 0;
    int32_t m_iPendingOpIndex = -1;
    bool m_bPendingFromRead = false;
    std::vector<DOHandle> m_vhMembers;
    mutable CriticalSection m_cs;
};

// The member list of a group: a data set that keeps its members sorted unless
// told otherwise.
class DOGroupMembers : public DataSet, public MemberVector {
public:
    static constexpr char NAME[] = "DOGroupMembers";

    void Add(DOHandle hNewDO);
    bool Remove(DOHandle hDO);
    bool Find(DOHandle hDO, uint32_t* pulPosition = nullptr) const;
    void SetKeepSorted(bool bKeepSorted) { m_bKeepSorted = bKeepSorted; }
    bool IsSorted() const { return m_bSorted; }

    // Discovery carries the whole vector (a forced whole update); an update
    // carries the log or the whole vector.
    void PackFields(Message& oMsg, bool bDiscovery);
    bool UnpackFields(Message& oMsg);

private:
    bool m_bKeepSorted = true;
    bool m_bSorted = true;
};

}  // namespace netkit
