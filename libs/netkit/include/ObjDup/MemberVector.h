#pragma once
// A vector of handles that logs its changes, so that a duplica's copy follows
// the master's through short change logs instead of the whole vector.
#include <cstdint>
#include <list>
#include <vector>

#include "ObjDup/DOHandle.h"
#include "ObjDup/DataSet.h"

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

class MemberVector {
public:
    static constexpr uint32_t RECORD_SIZE = 13;
    // What a received vector or log may hold: more stations than a session has.
    static constexpr uint32_t MAX_MEMBERS = 0x10000;

    MemberVector() = default;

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

    DOHandle At(uint32_t ulIndex) const { return m_vhMembers[ulIndex]; }
    uint32_t Size() const { return static_cast<uint32_t>(m_vhMembers.size()); }
    const std::vector<DOHandle>& GetMembers() const { return m_vhMembers; }

    // Applies the received log in order and empties it. A record whose kind or
    // index does not fit refuses the whole log: nothing is applied, false.
    bool ApplyOps();
    const std::list<MemberChange>& GetOps() const { return m_listOps; }
    bool PreferFullUpdate() const { return m_listOps.size() >= m_vhMembers.size(); }
    void PackAll(Message& oMsg) const;
    bool UnpackAll(Message& oMsg);
    void PackOps(Message& oMsg);
    bool UnpackOps(Message& oMsg);
    void CommitPendingOp();
    void PackUpdate(Message& oMsg, bool bForceFull);
    bool UnpackUpdate(Message& oMsg);
    bool operator==(const MemberVector& other) const { return m_vhMembers == other.m_vhMembers; }

    uint8_t GetPendingOp() const { return m_ucPendingOp; }
    bool IsDeltaMode() const { return m_bDeltaMode; }

protected:
    void Log(uint8_t ucKind, uint32_t ulIndex, DOHandle hValue, uint32_t ulCount = 1);
    void SetPending(uint8_t ucKind, int32_t iIndex);

    std::list<MemberChange> m_listOps;
    bool m_bDeltaMode = true;
    uint8_t m_ucPendingOp = 0;
    int32_t m_iPendingOpIndex = -1;
    std::vector<DOHandle> m_vhMembers;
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
